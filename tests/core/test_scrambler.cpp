/*
 * Checks the scrambling of text held in 32-bit words: a key gives a mask that is XORed onto four
 * characters per word, and slots put the key word before the encoded words. Text is padded with
 * blanks or cut to fit.
 */
#include <gtest/gtest.h>

#include "core/FieldScrambler.h"
#include "core/ScrambledFile.h"

using namespace yarvo;

TEST(FieldScrambler, RoundTripsPadsAndCuts) {
    for (quint32 k : {0u, 1u, 37u, 59u, 200u}) {
        EXPECT_EQ(DecodeField(EncodeField("ABCD", k), k), "ABCD");
        EXPECT_EQ(DecodeField(EncodeField("AB", k), k), "AB  ");
        EXPECT_EQ(DecodeField(EncodeField("ABCDEF", k), k), "ABCD");
        EXPECT_EQ(EncodeField("", k), EncodeField("    ", k));
    }
    EXPECT_NE(EncodeField("ABCD", 3), EncodeField("ABCD", 4));
    EXPECT_NE(DecodeField(EncodeField("ABCD", 3), 4), "ABCD");
}

TEST(FieldScrambler, MaskUsesOneByteForAllFourCharacters) {
    const quint32 b = 10 + kScramblerAddend;
    EXPECT_EQ(scramblerMask(10), b | b << 8 | b << 16 | b << 24);
    // First character in the lowest byte.
    EXPECT_EQ(EncodeField("A   ", 0) & 0xFF, quint32('A') ^ kScramblerAddend);
    // An addend below 32 makes a zero word under key 0 decode to control characters, which count
    // as empty; the second bound keeps key 59 plus the addend within one byte of the mask.
    static_assert(kScramblerAddend < 32 && 59 + kScramblerAddend < 256);
}

TEST(ScrambledSlot, ShortTextPadsAndUnwrittenSlotReadsEmpty) {
    const auto slot = encodeSlot("abcde", 4, 12);
    ASSERT_EQ(slot.size(), 5u);
    EXPECT_EQ(slot[0], 12u);
    EXPECT_EQ(decodeSlot(slot), "abcde           ");
    const QString unwritten = decodeSlot(std::vector<quint32>(5, 0));
    ASSERT_EQ(unwritten.size(), 16);
    for (QChar c : unwritten) EXPECT_LT(c.unicode(), 32);
    EXPECT_EQ(trimTrailingControl(unwritten), "");
    EXPECT_EQ(trimTrailingControl("abc  "), "abc");
}
