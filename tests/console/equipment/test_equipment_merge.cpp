// The merge of the image received from the controller with the prepared one.
#include "EquipmentTestHelpers.h"

#include "clients/EquipmentConfigImage.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace yarvo::equipment;
using namespace yarvo::equipment::testing;

namespace {
// A 00 06 image whose every byte after the header is `fill`, with the marker
// in place and `rows` re-dialer rows.
QByteArray imageFilled(char fill, int rows = 1) {
    QByteArray img(kRows06 + rows * kRowSize, fill);
    img[0] = 0;
    img[1] = 0;
    img[2] = 0;
    img[3] = 6;
    // Written after the fill, so the marker stays intact whatever byte was chosen.
    img.replace(kMarker06, kMarkerSize, kRedialerMarker);
    return img;
}

// Takes in `from` but not `toExclusive`. The cast keeps a negative char from being widened with
// its sign.
quint8 xorOf(const QByteArray &b, int from, int toExclusive) {
    quint8 x = 0;
    for (int i = from; i < toExclusive; ++i) x ^= quint8(b[i]);
    return x;
}
}  // namespace

TEST(EquipmentMerge, OwnedRangesComeFromTheController) {
    const QByteArray prepared = imageFilled('P');
    // The received image has three rows and the prepared one has one, so the size check shows that
    // the prepared image decides the row count.
    const QByteArray received = imageFilled('R', 3);
    const QByteArray merged = mergeReceivedImage(prepared, received, ControllerId::Other);
    ASSERT_EQ(merged.size(), prepared.size());

    // Marks each byte the controller owns. The loop below then checks both directions: owned bytes
    // must be 'R' and the rest 'P'.
    QVector<bool> owned(merged.size(), false);
    int n = 0;
    const OwnedRange *ranges = equipmentOwnedRanges(&n);
    for (int i = 0; i < n; ++i)
        for (int o = ranges[i].offset; o < ranges[i].offset + ranges[i].length; ++o) owned[o] = true;
    // Starts behind the four header bytes, which the merge works out anew, and skips the marker,
    // which is the same in both images.
    for (int o = 4; o < merged.size(); ++o) {
        if (o >= kMarker06 && o < kMarker06 + kMarkerSize) continue;
        EXPECT_EQ(merged[o], owned[o] ? 'R' : 'P') << "offset " << o;
    }
    EXPECT_EQ(merged[696], 'P');
    // Byte 1 is the XOR of everything from byte 2 to the end, so it does not include itself. The
    // explicit length of 1 is needed because a zero byte would otherwise end the string.
    EXPECT_EQ(merged.left(4), QByteArray("\x00", 1) + char(xorOf(merged, 2, merged.size())) + hex("0006"));
}

TEST(EquipmentMerge, CheckByteForEachControllerKind) {
    // Zeros add nothing to an XOR, so just the layout number, the marker and the two bytes set
    // below count.
    QByteArray img = imageFilled('\0');
    img[100] = 0x5A;
    img[img.size() - 1] = char(0x0F);
    const quint8 marker = xorOf(kRedialerMarker, 0, kMarkerSize);
    EXPECT_EQ(checkByte(img, ControllerId::Other), quint8(0x06 ^ 0x5A ^ marker ^ 0x0F));
    // For the Ktr730 the check stops one byte before the end, so the final 0x0F drops out of the
    // sum.
    EXPECT_EQ(checkByte(img, ControllerId::Ktr730), quint8(0x06 ^ 0x5A ^ marker));

    const QByteArray prepared = imageFilled('\0');
    QByteArray received = imageFilled('\0');
    received[img.size() - 1] = char(0x33);  // outside the owned ranges: not copied
    received[300] = char(0x44);
    const QByteArray ktr = mergeReceivedImage(prepared, received, ControllerId::Ktr730);
    const QByteArray other = mergeReceivedImage(prepared, received, ControllerId::Other);
    EXPECT_EQ(quint8(ktr[1]), xorOf(ktr, 2, ktr.size() - 1));
    EXPECT_EQ(quint8(other[1]), xorOf(other, 2, other.size()));
    EXPECT_EQ(quint8(ktr[0]), 0);
}

TEST(EquipmentMerge, BalanceRule) {
    // The credit value that stands for a switched-off balance, in the form it has in the image.
    const QByteArray noBalance = thousandthsPairBytes({kNoBalanceCredit, 0});
    struct Case {
        Thousandths prepared;
        Thousandths received;
        QByteArray expected;
    };
    const Case cases[] = {
        {{kNoBalanceCredit, 0}, {130, 250}, noBalance},             // switched off stays off
        {{25, 500}, {130, 250}, thousandthsPairBytes({130, 250})},  // the controller's balance
        {{25, 500}, {kNoBalanceCredit, 0}, QByteArray(8, '\0')},    // newly switched on: 0.000
    };
    for (const Case &c : cases) {
        QByteArray prepared = imageFilled('\0');
        QByteArray received = imageFilled('\0');
        // The pair takes eight bytes from the credit offset on. Both images are otherwise zero, so
        // just the balance rule can change them.
        prepared.replace(off::Credit, 8, thousandthsPairBytes(c.prepared));
        received.replace(off::Credit, 8, thousandthsPairBytes(c.received));
        EXPECT_EQ(mergeReceivedImage(prepared, received, ControllerId::Other).mid(off::Credit, 8).toHex(),
                  c.expected.toHex());
    }
}

TEST(EquipmentMerge, ShortReceivedImageIsRefusedAndPreparedIsConverted) {
    const QByteArray prepared = imageFilled('P');
    EXPECT_THROW(mergeReceivedImage(prepared, QByteArray(), ControllerId::Other), yarvo::YarvoError);
    // 996 is one byte short of 997, where the marker ends, so the fixed part is incomplete. An
    // empty image is refused in the same way.
    EXPECT_THROW(mergeReceivedImage(prepared, imageFilled('R').left(996), ControllerId::Other), yarvo::YarvoError);

    // A prepared image still in the save's layout: converted before the copy,
    // so every range lands on the field it belongs to.
    QByteArray prepared05(kRows05 + kRowSize, 'P');
    prepared05[0] = prepared05[1] = prepared05[2] = 0;
    prepared05[3] = 5;
    // A pair that differs from the 'P' fill, so its move to a new offset can be followed.
    prepared05.replace(kEndPair05, 2, hex("00ff"));
    prepared05.replace(kMarker05, kMarkerSize, kRedialerMarker);
    const QByteArray merged = mergeReceivedImage(prepared05, imageFilled('R'), ControllerId::Other);
    // The one row is kept and the fixed part grows by 53 bytes: 944 + 50 = 994 becomes 997 + 50 =
    // 1047.
    EXPECT_EQ(merged.size(), kRows06 + kRowSize);
    EXPECT_EQ(merged.mid(2, 2), hex("0006"));
    EXPECT_EQ(merged.mid(kMarker06, kMarkerSize), kRedialerMarker);
    EXPECT_EQ(merged.mid(kEndPair06, 2), hex("00ff"));
    // The 53 bytes from 932 to 984 are the ones the conversion adds. They come from the
    // controller, and the end pair follows them at 985.
    EXPECT_EQ(merged.mid(932, 53), QByteArray(53, 'R'));
    // The row still holds the prepared fill, so the controller's rows do not replace it.
    EXPECT_EQ(merged.mid(kRows06), QByteArray(kRowSize, 'P'));
}
