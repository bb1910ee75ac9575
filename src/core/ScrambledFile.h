#pragma once
// Text slots of the scrambled settings files (PASSWORD.TCP, Telyarvo.TCP,
// FTP.TCP): a key word followed by n scrambled four-character pieces.
#include <QString>
#include <functional>
#include <vector>

namespace yarvo {

// Seconds of the local clock (0..59): the key word of a text being written.
// Replaceable for tests.
quint32 currentKeyWord();
void setKeyWordSourceForTests(std::function<quint32()> source);

// The n piece words of text under keyWord: cut after 4n characters, padded with blanks.
std::vector<quint32> encodeText(const QString &text, int pieces, quint32 keyWord);
// Joins the decoded pieces: always 4n characters, nothing trimmed.
QString decodeText(const std::vector<quint32> &words, quint32 keyWord);
// Removes trailing characters up to and including the blank (code <= 32),
// so an unwritten slot reads as empty.
QString trimTrailingControl(const QString &text);

// A key-word-first slot: [key][piece 1]..[piece n].
std::vector<quint32> encodeSlot(const QString &text, int pieces, quint32 keyWord);
QString decodeSlot(const std::vector<quint32> &slotWords);

}  // namespace yarvo
