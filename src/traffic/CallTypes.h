#pragma once
// The nine call types of the traffic reports: their codes, names, detail
// letters, position in the totals and the column order of the report.
#include <QString>
#include <array>

namespace yarvo {

inline constexpr int kCallTypeCount = 9;

struct CallTypeInfo {
    int code;             // CallTypeCode carried by TRB records
    const char *name;     // column title and ".trl" type line
    const char *letters;  // four characters of a detail line
    int slot;             // CallTypeSlot inside the nine-value groups of the totals
};

// Indexed by filter column 0..8: Local, Regional, DDN, DDI, Gratuita,
// Local Celular, Regional Celular, DDN Celular, DDI Celular.
const std::array<CallTypeInfo, kCallTypeCount> &callTypes();

// Filter column (0..8) of a CallTypeCode; -1 for a value that is no call type.
int callTypeColumnOfCode(int code);
// Filter column of a ".trl" type line (exact, same case); -1 otherwise.
int callTypeColumnOfName(const QString &name);

// Slots in the order the report prints its totals columns: Local, Local
// Celular, Regional, Regional Celular, DDN, DDN Celular, DDI, DDI Celular, Gratuita.
const std::array<int, kCallTypeCount> &reportSlotOrder();

// Down state of the nine call-type buttons, by filter column.
using CallTypeSelection = std::array<bool, kCallTypeCount>;

}  // namespace yarvo
