/*
 * Fetches the options through an installed callback on each request, so no copy is kept here, and
 * turns the typed minutes into a timer interval.
 */
#include "core/CollectionOptions.h"

namespace yarvo {
namespace {
std::function<CollectionOptions()> g_collectionSource;
}  // namespace

void setCollectionOptionsSource(std::function<CollectionOptions()> source) { g_collectionSource = std::move(source); }

CollectionOptions collectionOptions() { return g_collectionSource ? g_collectionSource() : CollectionOptions{}; }

std::optional<int> collectionIntervalMs(const CollectionOptions &o) {
    if (!o.periodic) return std::nullopt;
    bool ok = false;
    const int minutes = o.minutes.trimmed().toInt(&ok);
    if (!ok || minutes < 1 || minutes > 1440) return std::nullopt;
    // The largest result, 1440 * 60000 = 86400000, fits in an int.
    return minutes * 60000;
}

}  // namespace yarvo
