/*
 * Keeps the call types in one table whose array position is the filter column, searches it by code
 * or by name, and gives the slots in printing order.
 */
#include "traffic/CallTypes.h"

namespace yarvo {

const std::array<CallTypeInfo, kCallTypeCount> &callTypes() {
    static const std::array<CallTypeInfo, kCallTypeCount> table{{
        {1, "Local", "   L", 0},
        {9, "Regional", "   O", 1},
        {2, "DDN", "   N", 2},
        {3, "DDI", "   I", 3},
        {4, "Gratuita", "   G", 8},
        {7, "Local Celular", "  LC", 4},
        {10, "Regional Celular", "  OC", 5},
        {8, "DDN Celular", "  NC", 6},
        {11, "DDI Celular", "  IC", 7},
    }};
    return table;
}

int callTypeColumnOfCode(int code) {
    const auto &t = callTypes();
    for (int i = 0; i < kCallTypeCount; ++i)
        if (t[i].code == code) return i;
    return -1;
}

int callTypeColumnOfName(const QString &name) {
    const auto &t = callTypes();
    for (int i = 0; i < kCallTypeCount; ++i)
        if (name == QLatin1String(t[i].name)) return i;
    return -1;
}

const std::array<int, kCallTypeCount> &reportSlotOrder() {
    // These are slots, not filter columns: code 7 is found at column 5, whose slot is 4, and that
    // 4 stands second here.
    static const std::array<int, kCallTypeCount> order{0, 4, 1, 5, 2, 6, 3, 7, 8};
    return order;
}

}  // namespace yarvo
