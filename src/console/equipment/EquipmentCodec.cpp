/*
 * Converts the equipment pages to and from the binary image of a client's equipment settings.
 * Saving checks each entry, keeps the first error and appends the fields in layout order, giving
 * an image of version 05 or the untouched input with a message. Showing takes two steps in a fixed
 * order: an image read from a file is first brought to the complete 06 layout, short or older
 * parts getting defaults, and only then decoded by fixed offsets. Both directions share the bit
 * and code tables at the top, so a change there alters what is written and what is shown together.
 */
#include "console/equipment/EquipmentCodec.h"

#include "core/Installation.h"
#include "platform/Cp1252.h"

#include <QTime>

#include <optional>

namespace yarvo::equipment {

namespace {

// sgConfig columns 2..11 and their bits.
struct CallTypeBit {
    int column;
    quint16 bit;
};
// Columns 2 to 5 take the four lowest bits and column 6 goes on at 0x0040, because 0x0010 and
// 0x0020 belong to kAlwaysSet and have no column. With every cell at "1" the word is 0x0FCF |
// 0x0030 = 0x0FFF.
constexpr CallTypeBit kCallTypeBits[] = {{2, 0x0001}, {3, 0x0002}, {4, 0x0004}, {5, 0x0008},  {6, 0x0040},
                                         {7, 0x0080}, {8, 0x0100}, {9, 0x0200}, {10, 0x0400}, {11, 0x0800}};
// Bits without a column: callTypeWord sets them in each word it builds, and showCallTypeWord
// ignores them.
constexpr quint16 kAlwaysSet = 0x0030;

// Ticket boxes: bit -> member.
struct FlagBox {
    quint8 bit;
    bool EquipmentPageValues::*box;
};
// Encoder and decoder both loop over these tables through the member pointers, so a new box needs
// just a row here to be saved and shown alike.
const FlagBox kTicketFlags[] = {
    {0x80, &EquipmentPageValues::ckTipo},   {0x40, &EquipmentPageValues::ckTelefono},
    {0x10, &EquipmentPageValues::ckLugar},  {0x08, &EquipmentPageValues::ckPulsos},
    {0x04, &EquipmentPageValues::ckFichas}, {0x02, &EquipmentPageValues::ckDuracion},
    {0x01, &EquipmentPageValues::ckHora},
};
// Cash-count boxes: the bit is set when the box is NOT ticked.
const FlagBox kCashCountFlags[] = {
    {0x80, &EquipmentPageValues::ckDescripcionLlamada},
    {0x40, &EquipmentPageValues::ckTotalLlamada},
    {0x20, &EquipmentPageValues::ckDescriptionMinutos},
    {0x10, &EquipmentPageValues::ckTotalMinutos},
    {0x08, &EquipmentPageValues::ckDescriptionPulso},
    {0x04, &EquipmentPageValues::ckTotalPulso},
    {0x02, &EquipmentPageValues::ckTotales},
    {0x01, &EquipmentPageValues::ckMovimiento},
};
// Here a set bit means a ticked box, the opposite of the cash-count table above.
const FlagBox kOperatorAccess[] = {
    {0x01, &EquipmentPageValues::ckTimer},    {0x02, &EquipmentPageValues::ckArqueo},
    {0x04, &EquipmentPageValues::ckConsulta}, {0x08, &EquipmentPageValues::ckListados},
    {0x10, &EquipmentPageValues::ckCaja},     {0x20, &EquipmentPageValues::ckImpresora},
    {0x40, &EquipmentPageValues::ckListado},
};

// Pairs the text of a combo box with the code stored for it. The encoder looks up by text and
// refuses one that is not listed; the decoder looks up by code and leaves the shown value alone
// when there is no match.
struct Coded {
    const char *text;
    quint16 code;
};
// The code is the power of ten for the decimals shown: "0.00" has two, hence 100.
constexpr Coded kDecimalScales[] = {{"0", 1}, {"0.0", 10}, {"0.00", 100}, {"0.000", 1000}};
constexpr Coded kLanguages[] = {
    {"CASTELLANO", 0x01}, {"INGLES", 0x09}, {"PORTUGUES", 0x11}, {"FRANCES", 0x19}, {"ITALIANO", 0x21}};

// Accepts the ASCII digits only, and not an empty text, so signs, blanks and points are refused
// before any conversion to a number.
bool allDigits(const QString &s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Blanks around the number are allowed, a sign is not. The limit of 19 digits keeps the conversion
// from overflowing: the largest such number, 9999999999999999999, still fits in 64 bits.
std::optional<quint64> wholeNumber(const QString &text) {
    const QString t = text.trimmed();
    if (!allDigits(t) || t.size() > 19) return std::nullopt;
    return t.toULongLong();
}

// Bytes of a text cut to width characters, padded with pad to size bytes.
QByteArray fixedText(const QString &text, int width, int size, char pad = '\0') {
    // Windows-1252 uses one byte per character, so the cut to width also bounds the bytes. Callers
    // must keep width <= size; with width one below size, as in 39 of 40, the field is sure to end
    // in a pad byte.
    QByteArray b = toCp1252(text.left(width));
    b.append(QByteArray(size - b.size(), pad));
    return b;
}

// A five-character key, blanks in front; a longer text is cut.
QString keyText(const QString &text) { return text.rightJustified(5, ' ', true); }

// The multi-byte numbers of the image are big-endian: 0x0064 becomes the bytes 00 64.
QByteArray be16(quint16 v) {
    QByteArray b(2, '\0');
    putBe16At(b, 0, v);
    return b;
}
QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    putBe32At(b, 0, v);
    return b;
}

// Characters of a single-line edit: the raw bytes, a 00 ends what it shows.
QString editText(const QByteArray &bytes) {
    // Whatever follows the first 00 is dropped, so padding never reaches an edit box. blankedText
    // instead keeps every position and is for fields where columns matter.
    const qsizetype nul = bytes.indexOf('\0');
    return fromCp1252(nul < 0 ? bytes : bytes.left(nul));
}
// Characters of a grid cell or a phone field: 00 shown as a blank.
QString blankedText(QByteArray bytes) {
    bytes.replace('\0', ' ');
    return fromCp1252(bytes);
}

// Removes each 00 wherever it stands and closes the gap, unlike editText, which stops at the first
// one.
QByteArray withoutNul(const QByteArray &b) {
    QByteArray out;
    for (char c : b)
        if (c != '\0') out += c;
    return out;
}

// Seconds past a day wrap round, so 90000 shows as 01:00:00. The remainder also keeps the value
// within int before the cast.
QString hhmmss(quint32 seconds) {
    return QTime(0, 0).addSecs(int(seconds % 86400)).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

// Packs one row of the configuration grid into its word. Row 1 holds the taxed call types and rows
// 2 to 9 the cabins 1 to 8, which is why callers pass cabin + 1. Only a cell that is exactly "1"
// sets its bit; an empty cell counts as "0".
quint16 callTypeWord(const TextGrid &g, int row) {
    quint16 w = kAlwaysSet;
    for (const auto &b : kCallTypeBits)
        if (g.cell(b.column, row) == QLatin1String("1")) w |= b.bit;
    return w;
}

// Inverse of callTypeWord for the bits that have a column. It writes "0" as well as "1", so
// nothing of an earlier image stays in the row.
void showCallTypeWord(TextGrid &g, int row, quint16 word) {
    for (const auto &b : kCallTypeBits) g.setCell(b.column, row, (word & b.bit) ? "1" : "0");
}

// Splits a decimal text into its whole part and its fraction, each held as a plain number. With
// pad the fraction is filled to three digits first, so "1.5" gives {1, 500}; without it the digits
// are taken as they stand and give {1, 5}. A missing part counts as 0. On false, *out is left
// unchanged.
bool parseThousandths(const QString &text, bool pad, Thousandths *out) {
    if (text.isEmpty()) return false;
    const qsizetype dot = text.indexOf('.');
    const QString intPart = dot < 0 ? text : text.left(dot);
    QString frac = dot < 0 ? QString() : text.mid(dot + 1);
    if (!intPart.isEmpty() && !allDigits(intPart)) return false;
    if (!frac.isEmpty() && !allDigits(frac)) return false;
    // Keeps both conversions inside 64 bits. Ten digits can still exceed 32 bits, for example
    // 9999999999, so the range is tested again below before narrowing.
    if (intPart.size() > 10 || frac.size() > 9) return false;
    const quint64 i = intPart.isEmpty() ? 0 : intPart.toULongLong();
    if (pad) frac = frac.leftJustified(3, '0');
    const quint64 f = frac.isEmpty() ? 0 : frac.toULongLong();
    if (i > 0xFFFFFFFFull || f > 0xFFFFFFFFull) return false;
    *out = {quint32(i), quint32(f)};
    return true;
}

// Ticket text for an image that has no ticket lines of its own. Each of the seven lines is 39
// characters long, which with the closing 00 added by fixedText fills the 280-byte group in
// normaliseImage.
QStringList defaultTicketLines() {
    auto centred = [](const QString &s) {
        // A text of 13 characters gets (39 - 13) / 2 = 13 blanks in front and is then filled, or
        // cut, to 39.
        const int left = (39 - int(s.size())) / 2;
        return (QString(left, ' ') + s).leftJustified(39, ' ', true);
    };
    return {centred(QStringLiteral("*** YARVO ***")),
            centred(QStringLiteral("www.yarvo.example")),
            centred(QStringLiteral("Av. Principal 1234")),
            centred(QStringLiteral("C1000 Buenos Aires - Argentina")),
            centred(QStringLiteral("Tel. (011) 4000-0000")),
            QStringLiteral("--------Gracias por su visita--------- "),
            QString(39, ' ')};
}

// --- save -------------------------------------------------------------------

EncodeResult encodeEquipmentPages(const EquipmentPageValues &in, int office) {
    // The image is built by appending, so the order of the statements is the file layout: a field
    // added, removed or moved shifts the offsets of all that follow.
    EncodeResult r;
    // A working copy: fields are padded or completed in it as they are written, and a successful
    // save hands it back so that the page shows what was stored.
    EquipmentPageValues v = in;
    QString error;
    // Keeps the first error only. Encoding goes on with harmless values after a failure, so the
    // message names the first bad field in layout order, and the image is thrown away at the end.
    auto fail = [&](const QString &caption) {
        if (error.isEmpty()) error = QStringLiteral("ERROR Campo=") + caption;
    };
    // The returned 0 after a failure merely keeps the later code running; it cannot reach a file
    // because the error is already set.
    auto number = [&](const QString &text, quint64 max, const QString &caption) -> quint64 {
        const auto n = wholeNumber(text);
        if (!n || *n > max) {
            fail(caption);
            return 0;
        }
        return *n;
    };
    // Zero has to be refused before the division. At the limit of 1500000 the quotient is still 1;
    // for 9600 it is 24000000 / 153600 = 156, or 0x9C, the same divisor normaliseImage puts in an
    // image that has none.
    auto speed = [&](const QString &text, const QString &caption) -> quint16 {
        const auto n = wholeNumber(text);
        if (!n || *n == 0 || *n > 1500000 || 24000000 / (16 * *n) == 0) {
            fail(caption);
            return 0;
        }
        return speedDivisor(int(*n));
    };

    QByteArray img;
    img.reserve(kRows05 + kMaxRows * kRowSize);
    // Marks the image as version 05. normaliseImage turns it into the longer 06 form before it is
    // shown.
    img += QByteArray("\x00\x00\x00\x05", 4);

    // Speeds and ports.
    img += be16(speed(v.cbVelocidad1, QStringLiteral("Velocidad (Telesupervision)")));
    img += char(0x2C);
    img += QByteArray("\x09\xC4\x2C\x00", 4);
    int high = -1;
    if (v.cbTipo1.left(5) == QLatin1String("MODEM"))
        high = 0;
    else if (v.cbTipo1 == QLatin1String("PC"))
        high = 1;
    // The kind not being recognised leaves high at -1; the qMax and qBound below then keep the
    // port code well formed although the save has already failed.
    if (high < 0) fail(QStringLiteral("Tipo (Telesupervision)"));
    if (v.cbTipo != 0 && v.cbTipo != 1) fail(QStringLiteral("Tipo (Impresora)"));
    QByteArray port;
    // Two settings share this byte: the telesupervision kind in the high half, the printer kind in
    // the low half. "PC" with printer kind 1 gives 0x11, which the switch in decodeImage takes
    // apart again.
    port += char(quint8(qMax(high, 0) * 0x10 + qBound(0, v.cbTipo, 1)));
    port += be16(speed(v.cbVelocidad, QStringLiteral("Velocidad (Impresora)")));
    port += char(0x2C);
    img += port;

    for (int row = 0; row < kTicketLineCount; ++row) img += fixedText(v.sgTique.cell(1, row), 39, kTicketLineSize);

    img += char(number(v.cbNCabina, 8, QStringLiteral("Cantidad de cabinas")));
    if (v.cbNCabina.trimmed() == QLatin1String("0")) fail(QStringLiteral("Cantidad de cabinas"));
    quint8 flags = 0;
    for (const auto &f : kTicketFlags)
        if (v.*(f.box)) flags |= f.bit;
    img += char(flags);
    img += char(number(v.txtDigito, 255, QStringLiteral("Cantidad de digitos")));
    // The check accepts numbers up to 63 bits, while the field keeps the low 32 bits.
    img += be32(quint32(number(v.txtFactura, ~0ull >> 1, QStringLiteral("Nº de Factura")) & 0xFFFFFFFFu));
    img += QByteArray(6, '\0');
    // Only an explicit "0" is stored as 0; an empty cell or any other text is stored as 1.
    for (int cabin = 1; cabin <= 8; ++cabin) img += char(v.sgConfig.cell(1, cabin + 1) == QLatin1String("0") ? 0 : 1);

    std::optional<quint16> scale;
    for (const auto &d : kDecimalScales)
        if (v.cbDecimal == QLatin1String(d.text)) scale = d.code;
    if (!scale) fail(QStringLiteral("Decimales"));
    // The fallback of 100 is used only after fail, to keep the field at two bytes.
    img += be16(scale.value_or(100));
    img += fixedText(v.txtSimbolo, 2, 3);

    // Padded in the working copy, not just in the image, so that the page shows the stored form:
    // "12" becomes three blanks and 12.
    v.txtMaestra = keyText(v.txtMaestra);
    v.txtPassword = keyText(v.txtPassword);
    v.txtOperador = keyText(v.txtOperador);
    img += fixedText(v.txtMaestra, 5, 5, ' ');
    img += fixedText(v.txtPassword, 5, 5, ' ');
    img += fixedText(v.txtOperador, 5, 5, ' ');
    // A number within these bounds fills exactly five digits, for example 42 as 00042. The office
    // comes from the caller; the text on the page is overwritten.
    if (office < 0 || office > 99999) fail(QStringLiteral("Nº Oficina"));
    v.txtCliente2 = QString::number(office).rightJustified(5, '0');
    img += v.txtCliente2.toLatin1();

    const quint64 attempts = number(v.cbIntentos, 253, QStringLiteral("Intentos"));
    // No attempts is stored as 0xFF, because normaliseImage reads a stored 0 as an unset field and
    // makes it 3. The limit of 253 keeps typed values clear of that code.
    img += char(attempts == 0 ? 0xFF : attempts);
    // The port code only tells a modem from a PC, so an internal modem needs this byte of its own.
    img += char(v.cbTipo1 == QLatin1String("MODEM INTERNO") ? 1 : 0);
    img += QByteArray(4, '\0');
    // The table name is set against the right edge of its 12 characters, blanks in front; a longer
    // one loses its end.
    img += toCp1252(v.txtTabla.rightJustified(12, ' ').left(12));
    img += be32(quint32(number(v.txtChecksum, 0xFFFFFFFFu, QStringLiteral("Checksum"))));

    // The field is 49 characters and a closing 00. Blanks, both typed and padding, are stored as
    // 00, and blankedText turns them back when the image is shown; the working copy keeps its
    // blanks.
    if (v.txtTelefono.size() < 49) v.txtTelefono = v.txtTelefono.leftJustified(49, ' ');
    QByteArray phone = toCp1252(v.txtTelefono.left(49));
    phone += '\0';
    phone.replace(' ', '\0');
    img += phone;

    // The slashes are not stored: 05/03/24 becomes 050324, and decodeImage puts them back.
    img += fixedText(QString(v.txtFecha).remove('/'), 6, 6);
    // The limit is 254 because decodeImage shows a stored 255 as an empty box.
    img += char(number(v.cbSinTele, 254, QStringLiteral("Días sin telesupervisión")));
    img += QByteArray(216, '\0');
    img += be32(quint32(number(v.txtArqueo, 0xFFFFFFFFu, QStringLiteral("Nº de Arqueo"))));
    img += be32(quint32(number(v.txtConsulta, 0xFFFFFFFFu, QStringLiteral("Nº de Consulta"))));
    img += QByteArray(15, ' ') + QByteArray(1, '\0');
    // The four bytes of the printer port appear twice in the layout, which is why they were
    // collected in a variable.
    img += port;
    img += QByteArray(32, '\0');
    img += char(v.cbTrafico == QLatin1String("Si") ? 0 : 1);
    img += constantBlock();

    // Incoming calls: every cell of row 1 is needed.
    {
        const TextGrid &g = v.sgEntrante;
        auto cellFail = [&](int col) {
            if (error.isEmpty()) error = QStringLiteral("ERROR Linea=1 Columna=") + g.cell(col, 0);
        };
        // All cells are parsed before the failures are reported, so that the message names the
        // leftmost bad column although the bytes are written in another order: both costs first,
        // then both periods.
        const auto act = wholeNumber(g.cell(0, 1));
        if (!act || *act > 255) cellFail(0);
        Thousandths initialCost, nextCost;
        const bool c2 = parseThousandths(g.cell(2, 1), true, &initialCost);
        const bool c4 = parseThousandths(g.cell(4, 1), true, &nextCost);
        const auto p1 = wholeNumber(g.cell(1, 1));
        const auto p3 = wholeNumber(g.cell(3, 1));
        if (!p1 || *p1 * 100 > 0xFFFFFFFFull) cellFail(1);
        if (!c2) cellFail(2);
        if (!p3 || *p3 * 100 > 0xFFFFFFFFull) cellFail(3);
        if (!c4) cellFail(4);
        img += char(act.value_or(0) & 0xFF);
        img += thousandthsPairBytes(initialCost);
        img += thousandthsPairBytes(nextCost);
        // Periods are stored in hundredths of the value typed: 3 becomes 300, and decodeImage
        // divides by 100.
        img += be32(quint32(p1.value_or(0) * 100));
        img += be32(quint32(p3.value_or(0) * 100));
    }

    std::optional<quint16> language;
    for (const auto &l : kLanguages)
        if (v.cbIdioma == QLatin1String(l.text)) language = l.code;
    if (!language) fail(QStringLiteral("Idioma"));
    img += char(language.value_or(1));
    quint8 cash = 0;
    for (const auto &f : kCashCountFlags)
        if (!(v.*(f.box))) cash |= f.bit;
    img += char(cash);
    img += QByteArray(2, '\0');

    // Tax percentage in hundredths and MII/MB in thousandths.
    auto scaled = [&](const QString &text, int digits, quint64 max, const QString &caption) -> quint64 {
        // Shifts the decimal point by working on the text, which avoids rounding. With two digits
        // "21" becomes 2100 and "10.5" becomes 1050; more decimals than the field holds are an
        // error, not cut.
        QString t = text;
        const qsizetype dot = t.indexOf('.');
        if (dot < 0) {
            t += QString(digits, '0');
        } else {
            if (t.size() - dot - 1 > digits) {
                fail(caption);
                return 0;
            }
            while (t.size() - dot - 1 < digits) t += '0';
            t.remove(dot, 1);
        }
        // An empty entry has become just the added zeros by now, so it counts as zero and is no
        // error.
        if (t.trimmed().isEmpty() || t == QString(digits, '0')) return 0;
        return number(t, max, caption);
    };
    img += be16(quint16(scaled(v.txtPorciento, 2, 0xFFFF, QStringLiteral("%"))));
    img += be32(quint32(scaled(v.txtM, 3, 0xFFFFFFFFu, QStringLiteral("MII/MB"))));
    img += fixedText(v.txtImpuesto, 19, 20);
    img += fixedText(v.txtImpuestoInterno, 19, 20);

    // Balance.
    {
        // The typed amount is completed to three decimals and written back to the grid, so the
        // page shows it in full after the save.
        QString input = v.SGSaldo.cell(2, 1);
        const qsizetype dot = input.indexOf('.');
        if (dot < 0)
            input += QStringLiteral(".000");
        else
            while (input.size() - dot - 1 < 3) input += '0';
        v.SGSaldo.setCell(2, 1, input);
        // The sign has a byte of its own and must be taken off before parsing, which accepts
        // digits only: "-12.5" is stored as sign 0 with 12 and 500.
        const bool negative = input.startsWith('-');
        Thousandths credit, creditInput, minimum;
        const QString titleCredit = v.SGSaldo.cell(0, 0), titleMin = v.SGSaldo.cell(1, 0),
                      titleInput = v.SGSaldo.cell(2, 0);
        if (!parseThousandths(v.SGSaldo.cell(0, 1), false, &credit)) fail(titleCredit);
        if (!parseThousandths(negative ? input.mid(1) : input, false, &creditInput)) fail(titleInput);
        if (!parseThousandths(v.SGSaldo.cell(1, 1), true, &minimum)) fail(titleMin);
        img += char(negative ? 0 : 1);
        img += thousandthsPairBytes(credit);
        img += thousandthsPairBytes(creditInput);
        img += thousandthsPairBytes(minimum);
    }

    for (int cabin = 1; cabin <= 8; ++cabin) img += be16(callTypeWord(v.sgConfig, cabin + 1));

    // The text must match the format; 01:30:00 is stored as 5400 seconds.
    const QTime t = QTime::fromString(v.cbTiempo6, QStringLiteral("HH:mm:ss"));
    if (!t.isValid()) fail(QStringLiteral("Tiempo"));
    img += be32(t.isValid() ? quint32(t.hour() * 3600 + t.minute() * 60 + t.second()) : 0);
    img += char(0x01);
    img += char(v.cbFiscal == 1 ? 0x0A : 0x00);
    img += QByteArray(16, '\0');
    img += fixedText(v.txtPunto, 9, 10);
    quint8 access = 0;
    for (const auto &f : kOperatorAccess)
        if (v.*(f.box)) access |= f.bit;
    img += char(access);
    // Row 1, the taxed call types, is written here, apart from the cabins' words and after them.
    img += be16(callTypeWord(v.sgConfig, 1));
    img += QByteArray("\x00\xFF", 2);
    // Ends the fixed part. A reader finds the rows by this marker, so nothing may come between it
    // and the first row.
    img += kRedialerMarker;

    // Re-dialer rows: up to the last filled row; an empty row before it is
    // an error (it would otherwise end the rows and lose the ones below).
    const TextGrid &g = v.SGRedsicador;
    // Finds the last row with text in any of its cells; empty rows below it are not written.
    int last = 0;
    for (int row = 1; row <= kMaxRows; ++row)
        for (int c = red::Cabin; c <= red::VoiceDelay; ++c)
            if (!g.cell(c, row).isEmpty()) last = row;
    // Rows are looked at only while there is no error, so a bad field in the fixed part is
    // reported first. An empty row before the last one fails on its cabin cell.
    for (int row = 1; row <= last && error.isEmpty(); ++row) {
        auto cellFail = [&](int col) {
            error = QStringLiteral("ERROR Linea=%1 Columna=%2").arg(row).arg(g.cell(col, 0));
        };
        auto stripped = [&](int col) { return QString(g.cell(col, row)).remove(' '); };
        QByteArray rowBytes;
        const auto cabin = wholeNumber(g.cell(red::Cabin, row));
        if (!cabin || *cabin < 1 || *cabin > 8) {
            cellFail(red::Cabin);
            break;
        }
        // A row takes 50 bytes: cabin at 0, tone at 1, prefix from 2, suffix at 22, line at 23,
        // carrier from 24, delay at 44 and five zeros. decodeImage reads these same positions as
        // literal numbers, so both must change together.
        rowBytes += char(*cabin);
        const QString tone = g.cell(red::ToneWait, row);
        if (tone != QLatin1String("1") && tone != QLatin1String("0")) {
            cellFail(red::ToneWait);
            break;
        }
        // decodeImage shows "1" for 0x06 only; other values show as "0".
        rowBytes += char(tone == QLatin1String("1") ? 0x06 : 0x04);
        rowBytes += fixedText(stripped(red::Prefix), 19, 20);
        const QString suffix = stripped(red::Suffix);
        if (!suffix.isEmpty() && suffix != QLatin1String("*") && suffix != QLatin1String("#")) {
            cellFail(red::Suffix);
            break;
        }
        rowBytes += suffix.isEmpty() ? '\0' : char(suffix[0].toLatin1());
        const QString line = g.cell(red::Line, row);
        if (line != QLatin1String("1") && line != QLatin1String("2")) {
            cellFail(red::Line);
            break;
        }
        rowBytes += char(line.toInt());
        const QString carrier = stripped(red::Carrier);
        if (carrier.isEmpty()) {
            cellFail(red::Carrier);
            break;
        }
        rowBytes += fixedText(carrier, 19, 20);
        const auto delay = wholeNumber(g.cell(red::VoiceDelay, row));
        if (!delay || *delay > 60) {
            cellFail(red::VoiceDelay);
            break;
        }
        rowBytes += char(*delay);
        rowBytes += QByteArray(5, '\0');
        // Appended only once every cell has passed, so no partial row gets into the image.
        img += rowBytes;
    }

    // On failure the caller gets its own values back, without the padding done in the working
    // copy, and no image.
    if (!error.isEmpty()) {
        r.message = error;
        r.values = in;
        return r;
    }
    // Catches a field of the wrong width in debug builds; the offsets of all later fields would be
    // shifted.
    Q_ASSERT(img.size() == kRows05 + last * kRowSize);
    r.ok = true;
    r.image = img;
    r.values = v;
    return r;
}

// --- show -------------------------------------------------------------------

NormalisedImage normaliseImage(const QByteArray &read, int office) {
    NormalisedImage out;
    QByteArray fixed;
    QByteArray tail;
    if (read.isEmpty() || !read.contains(kRedialerMarker)) {
        // No marker at all (no file, or an older or shorter image): the whole
        // file is the fixed part, its groups are taken while they are whole,
        // and the marker is appended with no rows.
        fixed = read;
        tail = kRedialerMarker;
    } else {
        // A marker elsewhere than its layout places (inside a ticket line,
        // say) would make the wrong bytes the fixed part: refused.
        const Layout layout = detectLayout(read);
        if (layout == Layout::Damaged) {
            out.damaged = true;
            return out;
        }
        // The cut leaves the marker at the start of the tail, so marker and rows are carried over
        // unchanged behind the rebuilt fixed part.
        const int marker = layout == Layout::V05 ? kMarker05 : kMarker06;
        fixed = read.left(marker);
        tail = read.mid(marker);
    }

    // The result is labelled 06 whatever version was read, and the four header bytes of the input
    // are skipped.
    QByteArray img("\x00\x00\x00\x06", 4);
    int pos = 4;
    bool dropped = false;
    // A group is taken whole while enough unconsumed bytes remain; the first
    // one that is short gets its default and so does every later one.
    auto take = [&](int size, const QByteArray &def) -> QByteArray {
        // For an empty input the difference is -4, so even the first group gets its default. The
        // flag is needed because a later, smaller group could otherwise fit into the leftover
        // bytes and take data belonging to another field.
        if (!dropped && fixed.size() - pos >= size) {
            const QByteArray g = fixed.mid(pos, size);
            pos += size;
            return g;
        }
        dropped = true;
        return def;
    };
    auto zeros = [](int n) { return QByteArray(n, '\0'); };

    img += take(3, QByteArray("\x00\x9C\x2C", 3));
    img += take(4, QByteArray("\x09\xC4\x2C\x00", 4));
    img += take(4, QByteArray("\x10\x00\x9C\x2C", 4));
    QByteArray lines;
    for (const QString &l : defaultTicketLines()) lines += fixedText(l, 39, kTicketLineSize);
    img += take(280, lines);
    img += take(1, QByteArray(1, 0x08));
    img += take(1, QByteArray(1, char(0xCF)));
    img += take(1, QByteArray(1, 0x09));
    img += take(4, QByteArray("\x00\x00\x00\x01", 4));
    img += take(4, zeros(4));
    img += take(2, zeros(2));
    img += take(8, zeros(8));
    img += take(2, QByteArray("\x00\x64", 2));
    img += take(3, QByteArray("$ \x00", 3));
    img += take(5, toCp1252(keyText(install::controllerKey(1))));
    img += take(5, toCp1252(keyText(install::controllerKey(2))));
    img += take(5, toCp1252(keyText(install::controllerKey(3))));
    take(5, {});  // the office is always the client's
    img += QString::number(office).rightJustified(5, '0').left(5).toLatin1();
    QByteArray attempts = take(1, QByteArray(1, 0x03));
    // A stored 0 is replaced even when the byte was present; the encoder writes 0xFF for no
    // attempts.
    if (attempts[0] == 0) attempts[0] = 0x03;
    img += attempts;
    img += take(1, zeros(1));
    img += take(4, zeros(4));
    img += take(12, QByteArray(11, ' ') + zeros(1));
    img += take(4, zeros(4));
    img += take(50, zeros(50));
    img += take(6, QByteArray(5, ' ') + zeros(1));
    img += take(1, zeros(1));
    img += take(216, zeros(216));
    img += take(4, zeros(4));
    img += take(4, zeros(4));
    img += take(16, zeros(16));
    img += take(4, zeros(4));
    // The group sizes decide how much of a short image survives. These 32 bytes are six groups, so
    // an image with 20 bytes left here keeps the first three, 8 + 8 + 4, and gets zeros for the
    // rest.
    for (int n : {8, 8, 4, 4, 4, 4}) img += take(n, zeros(n));
    img += take(1, QByteArray(1, 0x01));
    img += take(84, constantBlock());
    img += take(25, zeros(25));
    img += take(1, QByteArray(1, 0x01));
    img += take(3, zeros(3));
    img += take(46, zeros(6) + QByteArray(16, ' ') + "IVA" + zeros(1) + QByteArray(16, ' ') + "IVA" + zeros(1));
    // By default the sign is positive, the credit is the value for no balance, and the other two
    // amounts are zero.
    img += take(25, QByteArray(1, 0x01) + thousandthsPairBytes({kNoBalanceCredit, 0}) + zeros(16));
    QByteArray callTypes;
    // 0x07FF allows every call type except the one of column 11, whose bit is 0x0800.
    for (int i = 0; i < 8; ++i) callTypes += QByteArray("\x07\xFF", 2);
    img += take(16, callTypes);
    img += take(4, QByteArray("\x00\x00\x00\xF0", 4));
    img += take(1, QByteArray(1, 0x01));
    img += take(1, zeros(1));
    img += take(16, zeros(16));
    // Older images held the sale point as a 16-bit number after CabinCount.
    if (!dropped && fixed.size() - pos > 10) {
        img += fixed.mid(pos, 10);
        pos += 10;
    } else {
        // The old 16-bit number lies where the ticket flags and the invoice digits now stand, so
        // it is read from the input, written as text (at most five digits, filled with 00), and
        // those two bytes then get their defaults. An input too short to hold it gives sale point
        // 1.
        const quint16 old = read.size() >= off::InvoiceDigits + 1 ? be16At(read, off::TicketFlags) : 1;
        QByteArray sale = QByteArray::number(old);
        sale.append(zeros(10 - sale.size()));
        img += sale;
        img[off::TicketFlags] = char(0xCF);
        img[off::InvoiceDigits] = 0x09;
        dropped = true;
    }
    img += take(1, QByteArray(1, char(0xFF)));
    img += take(2, QByteArray("\x0F\xFF", 2));
    // An 05 image has only its closing 00 FF left at this point, too short for 50 bytes. The
    // groups from here on therefore get defaults, the last of which is that same 00 FF.
    img += take(50, zeros(50));
    img += take(1, QByteArray(1, 0x01));
    img += take(2, QByteArray("\x01\x01", 2));
    img += take(2, QByteArray("\x00\xFF", 2));
    // Every group must keep its size whether taken or defaulted; a default of another length would
    // move the marker and break the fixed offsets of decodeImage.
    Q_ASSERT(img.size() == kMarker06);
    img += tail;
    out.image = img;
    return out;
}

// Needs an image that went through normaliseImage, since the offsets are those of the 06 layout
// and are read without further length checks. Starting from the previous values means that a code
// with no known meaning, such as a language not in the table, leaves its field as it was.
EquipmentPageValues decodeImage(const QByteArray &img, const EquipmentPageValues &previous) {
    EquipmentPageValues v = previous;
    Q_ASSERT(img.size() >= kRows06);
    // The cast is needed because char may be signed: 0xFF would otherwise come out as -1 and match
    // none of the comparisons.
    auto byte = [&](int o) { return quint8(img[o]); };

    if (const int s = speedFromDivisor(be16At(img, off::TelesupDivisor))) v.cbVelocidad1 = QString::number(s);

    switch (byte(off::PrinterPortCode)) {
    case 0x00:
        v.cbTipo1 = QStringLiteral("MODEM EXTERNO");
        v.cbTipo = 0;
        break;
    case 0x01:
        v.cbTipo1 = QStringLiteral("MODEM EXTERNO");
        v.cbTipo = 1;
        break;
    case 0x10:
        v.cbTipo1 = QStringLiteral("PC");
        v.cbTipo = 0;
        break;
    case 0x11:
        v.cbTipo1 = QStringLiteral("PC");
        v.cbTipo = 1;
        break;
    default: break;
    }
    if (const int s = speedFromDivisor(be16At(img, off::PrinterDivisor))) v.cbVelocidad = QString::number(s);

    for (int row = 0; row < kTicketLineCount; ++row)
        v.sgTique.setCell(1, row, blankedText(img.mid(off::TicketLines + row * kTicketLineSize, 39)));

    const int cabins = byte(off::CabinCount);
    // A count that the combo box does not offer is shown as empty.
    v.cbNCabina = cabinCountItems().contains(QString::number(cabins)) ? QString::number(cabins) : QString();
    const quint8 tf = byte(off::TicketFlags);
    for (const auto &f : kTicketFlags) v.*(f.box) = tf & f.bit;
    v.ckClave = tf & 0x20;
    v.txtDigito = QString::number(byte(off::InvoiceDigits));
    // The number is filled with zeros to the stored digit count: 1 with nine digits shows as
    // 000000001. A longer number is not cut.
    v.txtFactura = QString::number(be32At(img, off::InvoiceNumber)).rightJustified(byte(off::InvoiceDigits), '0');

    for (int cabin = 1; cabin <= 8; ++cabin)
        v.sgConfig.setCell(1, cabin + 1, byte(off::CabinLineTypes + cabin - 1) == 0 ? "0" : "1");

    const quint16 scale = be16At(img, off::DecimalScale);
    for (const auto &d : kDecimalScales)
        if (d.code == scale) v.cbDecimal = QLatin1String(d.text);
    v.txtSimbolo = blankedText(img.mid(off::CurrencySymbol, 2));
    v.txtMaestra = editText(img.mid(off::MasterKey, 5));
    v.txtPassword = editText(img.mid(off::TelesupPassword, 5));
    v.txtOperador = editText(img.mid(off::OperatorKey, 5));

    const int attempts = byte(off::DialAttempts);
    if (attempts == 0xFF)
        v.cbIntentos = QStringLiteral("0");
    else
        v.cbIntentos = attempts <= 253 ? QString::number(attempts) : QString();
    // Has to follow the switch on the port code, which knows only the external modem and would
    // overwrite this text.
    if (byte(off::InternalModem) == 0x01 && v.cbTipo1.startsWith(QLatin1String("MODEM")))
        v.cbTipo1 = QStringLiteral("MODEM INTERNO");
    v.txtTabla = editText(img.mid(off::TableName, 12));
    v.txtChecksum = QString::number(be32At(img, off::TableChecksum));
    v.txtTelefono = blankedText(img.mid(off::TelesupPhone, 50));
    const QByteArray d = img.mid(off::LastTelesupDate, 6);
    v.txtFecha = editText(d.mid(0, 2) + '/' + d.mid(2, 2) + '/' + d.mid(4, 2));
    const int days = byte(off::DaysWithoutTelesup);
    v.cbSinTele = days <= 254 ? QString::number(days) : QString();
    v.txtArqueo = QString::number(be32At(img, off::CashCountNumber));
    v.txtConsulta = QString::number(be32At(img, off::QueryNumber));
    {
        const QByteArray c = img.mid(off::LastCashCountTime, 16);
        QByteArray shown;
        // Each number is the index of a stored byte and each negative one a separator: -1 a slash,
        // -2 a blank, -3 a colon. The two characters of every pair are stored in reverse, so bytes
        // 7 and 6 open the date and bytes 1 and 0 close the time. A 00 byte ends the shown text
        // early.
        for (int i : {7, 6, -1, 9, 8, -1, 13, 12, -2, 5, 4, -3, 3, 2, -3, 1, 0})
            shown += i >= 0 ? c[i] : (i == -1 ? '/' : (i == -2 ? ' ' : ':'));
        v.txtFechaArqueo = editText(shown);
    }
    v.cbTrafico = byte(off::TrafficAccumulation) == 0 ? QStringLiteral("Si") : QStringLiteral("No");

    v.sgEntrante.setCell(0, 1, QString::number(byte(off::IncomingActivation)));
    v.sgEntrante.setCell(2, 1, thousandthsText(readThousandthsPair(img, off::IncomingInitialCost)));
    v.sgEntrante.setCell(4, 1, thousandthsText(readThousandthsPair(img, off::IncomingNextCost)));
    v.sgEntrante.setCell(1, 1, QString::number(be32At(img, off::IncomingInitialPeriod) / 100));
    v.sgEntrante.setCell(3, 1, QString::number(be32At(img, off::IncomingNextPeriod) / 100));

    for (const auto &l : kLanguages)
        if (l.code == byte(off::Language)) v.cbIdioma = QLatin1String(l.text);
    const quint8 cash = byte(off::CashCountFlags);
    for (const auto &f : kCashCountFlags) v.*(f.box) = !(cash & f.bit);

    // At least three digits are needed so that one stands before the point: 21 becomes 021 and
    // shows as 0.21, while 1050 shows as 10.50. The next field does the same with four digits and
    // three decimals.
    v.txtPorciento = QString::number(be16At(img, off::TaxPercent)).rightJustified(3, '0');
    v.txtPorciento.insert(v.txtPorciento.size() - 2, '.');
    v.txtM = QString::number(be32At(img, off::MiiMb)).rightJustified(4, '0');
    v.txtM.insert(v.txtM.size() - 3, '.');
    v.txtImpuesto = blankedText(img.mid(off::TaxTitle, 19));
    v.txtImpuestoInterno = blankedText(img.mid(off::InternalTaxTitle, 19));

    v.SGSaldo.setCell(0, 1, thousandthsText(readThousandthsPair(img, off::Credit)));
    v.SGSaldo.setCell(1, 1, thousandthsText(readThousandthsPair(img, off::MinimumCredit)));
    v.SGSaldo.setCell(2, 1,
                      QString(byte(off::CreditInputSign) == 0 ? "-" : "") +
                          thousandthsText(readThousandthsPair(img, off::CreditInput)));
    // Unticked only when the whole part of the credit is exactly 100000000; the point in the
    // comparison keeps longer numbers from matching.
    v.CheckBox3 = !v.SGSaldo.cell(0, 1).startsWith(QLatin1String("100000000."));

    for (int cabin = 1; cabin <= 8; ++cabin)
        showCallTypeWord(v.sgConfig, cabin + 1, be16At(img, off::CabinCallTypes + 2 * (cabin - 1)));
    showCallTypeWord(v.sgConfig, 1, be16At(img, off::TaxedCallTypes));

    v.cbTiempo6 = hhmmss(be32At(img, off::RedialerTime));
    v.cbFiscal = byte(off::FiscalPrinter) == 0x0A ? 1 : 0;
    v.txtPunto = editText(img.mid(off::SalePoint, 10));
    const quint8 access = byte(off::OperatorAccess);
    for (const auto &f : kOperatorAccess) v.*(f.box) = access & f.bit;

    // Without this, rows of the previous client would remain below a shorter list.
    v.SGRedsicador.clearBody(red::Cabin, 1);
    const QByteArray rows = img.mid(kRows06);
    // Rows are shown only when the rest is a whole number of them; otherwise the grid stays empty.
    // Rows beyond kMaxRows are not shown.
    if (!rows.isEmpty() && rows.size() % kRowSize == 0) {
        const int n = qMin(int(rows.size() / kRowSize), kMaxRows);
        for (int k = 0; k < n; ++k) {
            const QByteArray row = rows.mid(k * kRowSize, kRowSize);
            const int r = k + 1;
            v.SGRedsicador.setCell(red::Cabin, r, QString::number(quint8(row[0])));
            v.SGRedsicador.setCell(red::Line, r, QString::number(quint8(row[23])));
            v.SGRedsicador.setCell(red::Carrier, r, blankedText(row.mid(24, 19)));
            // The prefix drops its 00 bytes, whereas the carrier shows them as blanks.
            v.SGRedsicador.setCell(red::Prefix, r, fromCp1252(withoutNul(row.mid(2, 19))));
            v.SGRedsicador.setCell(red::Suffix, r, row[22] == 0 ? QString() : QString(cp1252ToChar(quint8(row[22]))));
            v.SGRedsicador.setCell(red::ToneWait, r, quint8(row[1]) == 0x06 ? "1" : "0");
            v.SGRedsicador.setCell(red::VoiceDelay, r, QString::number(quint8(row[44])));
        }
    }
    return v;
}

// Gives pages for which nothing has been read. The printer kind of -1 selects no entry, and
// encodeEquipmentPages refuses it, so these values cannot be saved until a kind is chosen.
EquipmentPageValues clearedPages() {
    EquipmentPageValues v;  // texts empty, titles kept
    v.cbTipo = -1;
    v.cbFiscal = 0;
    return v;
}

}  // namespace yarvo::equipment
