/*
 * Builds the report's lines as bytes, with titles padded by hand to the widths of the fields
 * beneath them. The filter block and the headers are assembled by appending, while cabin and TODAS
 * lines go through a FieldWriter into room reserved beforehand. Both kinds of line start with a
 * prepared office head and share one routine for the totals, which must follow the same column
 * order as the header. The functions that return a whole line size a buffer, run the in-place
 * writer on it and cut it to length.
 */
#include "traffic/ReportLayout.h"

#include <algorithm>

#include "platform/Cp1252.h"
#include "traffic/TrafficNumbers.h"

namespace yarvo {
namespace {

// Per call type, in the report's column order: amount, air, land, seconds, calls.
const char *const kTotalLabels[kCallTypeCount][5] = {
    {"        $ Local", "   $ Local_Aire", " $ Local_Tierra", "    (Sg.) Local", "    Cant. Local"},
    {"        $ L.Cel", "   $ L.Cel_Aire", " $ L.Cel_Tierra", "    (Sg.) L.Cel", "    Cant. L.Cel"},
    {"        $ Reg. ", "   $ Reg._Aire ", "  $ Reg._Tierra", "    (Sg.) Reg. ", "    Cant. Reg. "},
    {"        $ R.Cel", "   $ R.Cel_Aire", " $ R.Cel_Tierra", "    (Sg.) R.Cel", "    Cant. R.Cel"},
    {"        $ Nac. ", "   $ Nac_Aire  ", "   $ Nac_Tierra", "    (Sg.) Nac. ", "    Cant. Nac. "},
    {"        $ N.Cel", "   $ N.Cel_Aire", " $ N.Cel_Tierra", "    (Sg.) N.Cel", "    Cant. N.Cel"},
    {"         $ Int.", "   $ Int_Aire  ", "   $ Int_Tierra", "     (Sg.) Int.", "     Cant. Int."},
    {"        $ I.Cel", "   $ I.Cel_Aire", " $ I.Cel_Tierra", "    (Sg.) I.Cel", "    Cant. I.Cel"},
    {"        $ Grat.", "   $ Grat_Aire ", "  $ Grat_Tierra", "    (Sg.) Grat.", "    Cant. Grat."},
};

// The "º" takes two bytes in UTF-8 but one in Windows-1252, so after conversion "Nº oficina" is 10
// bytes, the width of the office field beneath it.
QByteArray cp(const char *utf8) { return toCp1252(QString::fromUtf8(utf8)); }

void field(QByteArray &line, const QByteArray &text, int width, const QByteArray &sep) {
    appendRightAligned(line, text.constData(), text.size(), width);
    line += sep;
}

QString dateTimeText(const QDateTime &dt, const DateTimeSeparators &s) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    auto p2 = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Day comes before month and the parts are zero-padded: with the default separators, 5 March
    // 2024 at 7:08:09 gives "05/03/2024 07:08:09".
    return p2(d.day()) + s.date + p2(d.month()) + s.date + QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) +
           ' ' + p2(t.hour()) + s.time + p2(t.minute()) + s.time + p2(t.second());
}

// The fields after the cabin and ani fields: per call type in report order its
// amount (TRF: its air and land parts too), seconds and calls, then the sum of
// the amounts.
void writeTotalsFields(FieldWriter &w, TrafficKind kind, const TotalsBlock &t) {
    const int dec = amountDecimals(kind);
    const bool trf = kind == TrafficKind::Trf;
    // Most fields of a line are zero: their text is copied, not worked out.
    const char *const zeroAmount = trf ? "0.00" : "0.000";
    // The length passed with the zero text follows from the decimals: 2 + 2 = 4 for "0.00" and 3 +
    // 2 = 5 for "0.000". The texts and this sum have to change together.
    const auto amount = [&](qint64 v) {
        if (v == 0)
            w.text(zeroAmount, dec + 2, 15);
        else
            w.amount(v, dec, 15);
    };
    const auto number = [&](qint64 v) {
        if (v == 0)
            w.text("0", 1, 15);
        else
            w.number(v, 15);
    };
    // k is a slot, not a filter column. The second pass has k = 4, Local Celular, and so fills the
    // columns titled by the second row of kTotalLabels; reordering one without the other puts
    // values under the wrong titles.
    for (int k : reportSlotOrder()) {
        amount(t.amount[k]);
        if (trf) {
            amount(t.air[k]);
            amount(t.land[k]);
        }
        number(t.seconds[k]);
        number(t.calls[k]);
    }
    // The width is 14 here, not 15, to match the 14 characters of the "$ Total" title with its
    // leading spaces.
    w.amount(t.amountSum(), dec, 14);
}

// The longest number or amount a field can hold: "-92233720368547758.08".
constexpr qsizetype kNumberMax = 22;
// Five values for each call type and the closing sum make 46 fields, the TRF count. A TRB line has
// 3 * 9 + 1 = 28, so the same bound covers it.
constexpr qsizetype kTotalsNumberFields = 5 * kCallTypeCount + 1;

}  // namespace

QList<QByteArray> filtroBlock(const QDateTime &start, const QDateTime &end, const CallTypeSelection &b,
                              const DateTimeSeparators &seps) {
    QList<QByteArray> out;
    out << "FILTRO";
    out << toCp1252(QStringLiteral("Priodo Inicial= ") + dateTimeText(start, seps));
    out << toCp1252(QStringLiteral("Priodo Final= ") + dateTimeText(end, seps));
    // Filter columns: 0 Local, 1 Regional, 2 DDN, 3 DDI, 4 Gratuita, 5 LC, 6 OC, 7 NC, 8 IC.
    const std::pair<const char *, int> lines[] = {
        {"Local= ", 0},    {"Local Celular= ", 5}, {"DDN= ", 2},      {"DDN Celular= ", 7},
        {"DDI= ", 3},      {"DDI Celular= ", 8},   {"Regional= ", 1}, {"Regional Celular= ", 6},
        {"Gratuita= ", 4},
    };
    // The selection is indexed by filter column, while the lines come in their own order: the
    // second line reads b[5], giving "Local Celular= Si" when that button is down.
    for (const auto &[label, column] : lines) out << QByteArray(label) + (b[column] ? "Si" : "No");
    out << " ";
    return out;
}

QByteArray detailHeader(TrafficKind kind, const QByteArray &sep) {
    const QList<const char *> trf = {"Nº oficina",
                                     "                  denominacion",
                                     "    ticket",
                                     "cabina",
                                     "                           ani",
                                     "            telefono",
                                     "tarifa",
                                     "tipo",
                                     "  promocion",
                                     "              fecha",
                                     "duracion",
                                     "pulso",
                                     "  importe total",
                                     "   importe aire",
                                     " Importe Tierra"};
    const QList<const char *> trb = {"Nº oficina",
                                     "                  denominacion",
                                     "    ticket",
                                     "cabina",
                                     "                           ani",
                                     "tipo",
                                     "            fecha",
                                     "duracion",
                                     "  importe total",
                                     "            telefono",
                                     "promocion",
                                     "importe promocion"};
    QByteArray line;
    // Titles carry their own padding, so no width is applied here, and the last one is followed by
    // a separator too.
    for (const char *label : kind == TrafficKind::Trf ? trf : trb) line += cp(label) + sep;
    return line;
}

QList<QByteArray> totalStart(TrafficKind kind, const QByteArray &sep) {
    QByteArray header = cp("Nº Oficina") + sep + "                  denominacion" + sep + "cabina" + sep +
                        "                           ani" + sep;
    for (const auto &labels : kTotalLabels) {
        for (int i = 0; i < 5; ++i) {
            // Titles 1 and 2 are the air and land parts, which writeTotalsFields leaves out for
            // TRB as well. With the four leading titles and the total, the header has 50 columns
            // for TRF and 32 for TRB.
            if (kind == TrafficKind::Trb && (i == 1 || i == 2)) continue;
            header += QByteArray(labels[i]) + sep;
        }
    }
    header += "       $ Total" + sep;
    return {" ", "TOTAL", header};
}

QByteArray officeLineHead(const QByteArray &sep, const QByteArray &office, const QByteArray &denomination) {
    // Nothing here depends on the cabin, so one head can serve all the lines of an office.
    QByteArray head;
    field(head, office, 10, sep);
    field(head, denomination, 30, sep);
    return head;
}

QByteArray aniField(const QByteArray &sep, const QByteArray &ani) {
    QByteArray out;
    field(out, ani, 30, sep);
    return out;
}

qsizetype totalsLineRest(qsizetype separatorSize, qsizetype aniFieldMax) {
    // The terms are the cabin field, the ani field and the numbers. With a one-byte separator and
    // aniFieldMax 31 this gives 7 + 31 + 46 * 23 = 1096. The max() keeps room for the 30-wide
    // TODAS text when the ani fields are shorter or absent.
    return 6 + separatorSize + std::max(aniFieldMax, 30 + separatorSize) +
           kTotalsNumberFields * (kNumberMax + separatorSize);
}

void writeCabinLine(FieldWriter &w, TrafficKind kind, const QByteArray &head, int cabin, const QByteArray &ani,
                    const TotalsBlock &t) {
    w.raw(head);
    // The lower bound matters because of the cast: a negative cabin would become a huge unsigned
    // value, so it goes to the general number writer, as do cabins from 100 up.
    if (cabin >= 0 && cabin < 100)
        w.twoDigits(unsigned(cabin), 6);
    else
        w.number(cabin, 6);
    // ani already ends with its separator, as head does, so both are copied as they are and none
    // is added.
    w.raw(ani);
    writeTotalsFields(w, kind, t);
}

void writeTodasLine(FieldWriter &w, TrafficKind kind, const QByteArray &head, const TotalsBlock &t) {
    w.raw(head);
    // This literal and the next are already padded to their field widths, 6 and 30, so length and
    // width are equal; editing the text means adjusting the length too.
    w.text(" TODAS", 6, 6);
    w.text("                         TODAS", 30, 30);
    writeTotalsFields(w, kind, t);
}

namespace {

// A line of at most rest bytes after head, written whole by write.
template <typename Write>
QByteArray wholeLine(const QByteArray &sep, const QByteArray &head, qsizetype rest, Write write) {
    // The bytes start uninitialized and the writer holds a raw pointer into them, so line must not
    // be resized until write has finished. A write that needs more than rest bytes after head
    // would run past the reserved room.
    QByteArray line(head.size() + rest + FieldWriter::kSlack, Qt::Uninitialized);
    FieldWriter w(line.data(), sep);
    write(w);
    // Drops the unused part of the estimate and the slack, leaving just the bytes written.
    line.truncate(w.end() - line.constData());
    return line;
}

}  // namespace

QByteArray cabinLine(TrafficKind kind, const QByteArray &sep, const QByteArray &office, const QByteArray &denomination,
                     int cabin, const QByteArray &ani, const TotalsBlock &t) {
    const QByteArray head = officeLineHead(sep, office, denomination), aniText = aniField(sep, ani);
    // The size of this cabin's own ani field is passed, so a field longer than the usual 30 still
    // has its room.
    return wholeLine(sep, head, totalsLineRest(sep.size(), aniText.size()),
                     [&](FieldWriter &w) { writeCabinLine(w, kind, head, cabin, aniText, t); });
}

QByteArray todasLine(TrafficKind kind, const QByteArray &sep, const QByteArray &office, const QByteArray &denomination,
                     const TotalsBlock &t) {
    const QByteArray head = officeLineHead(sep, office, denomination);
    // There is no ani field here; 0 makes totalsLineRest fall back to 30 plus the separator, which
    // the TODAS text in that column takes.
    return wholeLine(sep, head, totalsLineRest(sep.size(), 0),
                     [&](FieldWriter &w) { writeTodasLine(w, kind, head, t); });
}

}  // namespace yarvo
