#pragma once
// The fixed, reversible mixing of settings-file texts: four characters and a
// key word become one stored word. Shared by every reader and writer.
#include <QString>
#include <QtGlobal>

namespace yarvo {

// Added to the key word before it masks each byte. Below 32 so that an
// unwritten slot (key 0, pieces 0) decodes to control characters, and
// 59 + addend still fits in one byte. Files written with another addend
// cannot be read.
inline constexpr quint32 kScramblerAddend = 7;

quint32 scramblerMask(quint32 keyWord);
quint32 EncodeField(const QString &text, quint32 keyWord);
QString DecodeField(quint32 word, quint32 keyWord);  // exactly four characters

}  // namespace yarvo
