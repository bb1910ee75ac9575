#pragma once
#include "core/ActivityLog.h"  // the activity log lives in core
