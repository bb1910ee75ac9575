#pragma once
// Lines of the traffic report text (Windows-1252 bytes, without CR LF): the
// FILTRO block, the DETALLE and TOTAL headers, cabin lines and TODAS lines of
// the TRF report (amounts in hundredths) and of the TRB report (thousandths).
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "traffic/CallTypes.h"
#include "traffic/TrafficNumbers.h"
#include "traffic/TrafficTotals.h"

namespace yarvo {

enum class TrafficKind { Trf, Trb };

inline int amountDecimals(TrafficKind kind) { return kind == TrafficKind::Trf ? 2 : 3; }

// Date and time separators of the user's locale, as the FILTRO block shows them.
struct DateTimeSeparators {
    QString date = QStringLiteral("/");
    QString time = QStringLiteral(":");
};

QList<QByteArray> filtroBlock(const QDateTime &start, const QDateTime &end, const CallTypeSelection &buttons,
                              const DateTimeSeparators &seps);
// "DETALLE" is a line of its own before this header.
QByteArray detailHeader(TrafficKind kind, const QByteArray &sep);
// The TOTAL start: " ", "TOTAL" and the header line.
QList<QByteArray> totalStart(TrafficKind kind, const QByteArray &sep);

// The fields every line of an office begins with: its number right-aligned in
// 10 and its denomination in 30, each followed by sep.
QByteArray officeLineHead(const QByteArray &sep, const QByteArray &office, const QByteArray &denomination);
// The cabin's ANI.TXT line right-aligned in 30, followed by sep.
QByteArray aniField(const QByteArray &sep, const QByteArray &ani);
// The most a cabin or TODAS line takes after its office head, when no ani
// field is longer than aniFieldMax: the room an in-place line needs (and
// FieldWriter::kSlack more).
qsizetype totalsLineRest(qsizetype separatorSize, qsizetype aniFieldMax);
// Cabin and TODAS lines written in place through w (made with the report's
// separator): head as officeLineHead gives it, ani as aniField gives it.
void writeCabinLine(FieldWriter &w, TrafficKind kind, const QByteArray &head, int cabin, const QByteArray &ani,
                    const TotalsBlock &t);
void writeTodasLine(FieldWriter &w, TrafficKind kind, const QByteArray &head, const TotalsBlock &t);

// The same lines whole. office and denomination as the office row shows them;
// ani the cabin's line of ANI.TXT (empty when the file has fewer lines).
QByteArray cabinLine(TrafficKind kind, const QByteArray &sep, const QByteArray &office, const QByteArray &denomination,
                     int cabin, const QByteArray &ani, const TotalsBlock &t);
QByteArray todasLine(TrafficKind kind, const QByteArray &sep, const QByteArray &office, const QByteArray &denomination,
                     const TotalsBlock &t);

}  // namespace yarvo
