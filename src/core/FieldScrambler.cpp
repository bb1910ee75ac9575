/*
 * Packs four characters into a word, lowest byte first, and XORs it with a mask made from the key
 * word. The same XOR undoes it, so both directions need the same key word.
 */
#include "core/FieldScrambler.h"

#include "platform/Cp1252.h"

namespace yarvo {

quint32 scramblerMask(quint32 keyWord) {
    // Key word 59 gives 66 (0x42), hence the mask 0x42424242.
    const quint32 b = (keyWord + kScramblerAddend) & 0xFF;
    return b | b << 8 | b << 16 | b << 24;
}

quint32 EncodeField(const QString &text, quint32 keyWord) {
    quint32 plain = 0;
    for (int i = 0; i < 4; ++i) {
        // Short text is padded with spaces; characters after the fourth are ignored.
        const unsigned char c = i < text.size() ? charToCp1252(text[i]) : ' ';
        plain |= quint32(c) << (8 * i);
    }
    return plain ^ scramblerMask(keyWord);
}

QString DecodeField(quint32 word, quint32 keyWord) {
    const quint32 plain = word ^ scramblerMask(keyWord);
    QString out;
    for (int i = 0; i < 4; ++i) out += cp1252ToChar(static_cast<unsigned char>((plain >> (8 * i)) & 0xFF));
    return out;
}

}  // namespace yarvo
