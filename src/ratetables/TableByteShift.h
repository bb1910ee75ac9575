#pragma once
// The one-byte shift of ".dat" rate-table files: added to every byte of the
// table text on writing, subtracted on reading, modulo 256.
//
// The ".dat" reader joins the file's text lines, so no character a table text
// can hold (digits, "^", "%", "#", "*", "?", "C" and the eight section
// letters) may become a CR, an LF or an end-of-file mark (0x1A). With 0x4B
// every such character lands between 0x6E and 0xA9.
#include <QtGlobal>

namespace yarvo::ratetables {

inline constexpr quint8 TableByteShift = 0x4B;

}  // namespace yarvo::ratetables
