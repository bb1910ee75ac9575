/*
 * Turns text into scrambled words and back, four characters to a word. A slot carries its key word
 * in front, so decodeSlot needs no other input, while callers of encodeText must store the key
 * themselves.
 */
#include "core/ScrambledFile.h"

#include "core/FieldScrambler.h"

#include <QTime>

namespace yarvo {
namespace {
std::function<quint32()> g_keySource;
}

quint32 currentKeyWord() {
    if (g_keySource) return g_keySource();
    return quint32(QTime::currentTime().second());
}

void setKeyWordSourceForTests(std::function<quint32()> source) { g_keySource = std::move(source); }

std::vector<quint32> encodeText(const QString &text, int pieces, quint32 keyWord) {
    std::vector<quint32> out(pieces);
    // mid gives a shorter or empty string near and past the end: "ABCDE" in 6 pieces becomes
    // "ABCD", "E" and four empty pieces.
    for (int i = 0; i < pieces; ++i) out[i] = EncodeField(text.mid(4 * i, 4), keyWord);
    return out;
}

QString decodeText(const std::vector<quint32> &words, quint32 keyWord) {
    QString out;
    for (quint32 w : words) out += DecodeField(w, keyWord);
    return out;
}

QString trimTrailingControl(const QString &text) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].unicode() <= 32) --n;
    return text.left(n);
}

std::vector<quint32> encodeSlot(const QString &text, int pieces, quint32 keyWord) {
    std::vector<quint32> out{keyWord};
    const auto p = encodeText(text, pieces, keyWord);
    out.insert(out.end(), p.begin(), p.end());
    return out;
}

QString decodeSlot(const std::vector<quint32> &slotWords) {
    // Without this check the key word would be read from an empty vector.
    if (slotWords.empty()) return {};
    return decodeText(std::vector<quint32>(slotWords.begin() + 1, slotWords.end()), slotWords[0]);
}

}  // namespace yarvo
