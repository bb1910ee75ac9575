/*
 * Moves a client's settings between the client's files, the page values and a snapshot used to
 * find what changed. loadSettingsSnapshot gives the state before the edit; saveClientSettings
 * turns the edited page into a second snapshot, compares the two and writes the phones, then the
 * settings, then the activity log. That order matters, because each error message states which
 * files already hold the new values. Dates travel as day numbers in the files, as QDate in the
 * page and as short texts in the snapshots.
 */
#include "console/settings/ClientSettingsPage.h"

#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <limits>

namespace yarvo {
namespace {

const QDate kDayZero(1899, 12, 30);

// The result of GetClientSetting is not looked at: when it leaves v alone, the caller gets an
// empty text.
QString setting(int office, const char *key) {
    QString v;
    GetClientSetting(QString::fromUtf8(key), office, v);
    return v;
}

// A text that begins with a blank gives an empty result.
QString upToFirstBlank(const QString &s) {
    const qsizetype i = s.indexOf(' ');
    return i < 0 ? s : s.left(i);
}

// Whole number as the page's save converts it: a text that is not one raises.
qint32 wholeNumber(const QString &text) {
    // Leading blanks and one sign are allowed, then digits to the very end. The check is done by
    // hand because toLongLong also accepts trailing blanks: " 12" passes here, "12 " raises.
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    qsizetype j = i;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    // False for an empty text, for blanks alone and for a sign with nothing after it.
    bool ok = j < text.size();
    for (qsizetype k = j; ok && k < text.size(); ++k) ok = text[k] >= '0' && text[k] <= '9';
    qint64 v = 0;
    // Reading into 64 bits first lets the range test see the true value: 3000000000 converts here
    // and is then refused as too large for 32 bits. Longer numbers that overflow 64 bits clear ok.
    if (ok) v = text.mid(i).toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        throw YarvoError(QStringLiteral("'%1' no es un valor entero válido").arg(text));
    return qint32(v);
}

QString yesNo(bool b) { return b ? QStringLiteral("Si") : QStringLiteral("No"); }

QString changeText(const char *label, const QString &oldValue, const QString &newValue) {
    return QString::fromUtf8(label) + oldValue + QStringLiteral(" => ") + newValue;
}

// Throws e again with what a save left behind added to its message.
[[noreturn]] void failWith(const YarvoError &e, const QString &state) {
    // The cause comes first and the state of the files follows on a new line.
    const QString message = e.message() + QStringLiteral("\r\n") + state;
    // Throwing a plain YarvoError for both would lose the type, and a caller that catches
    // FileError would no longer get it.
    if (dynamic_cast<const FileError *>(&e)) throw FileError(message, e.kind());
    throw YarvoError(message, e.kind());
}

QString clientFolderOrThrow(const QString &officeText) {
    const QString folder = existingClientFolder(officeNumberFromText(officeText));
    if (folder.isEmpty()) throw FileError(QStringLiteral("No existe la carpeta del cliente %1").arg(officeText));
    return folder;
}

}  // namespace

QDate dayNumberToDate(qint32 day) { return kDayZero.addDays(day); }
// An invalid date gives 0, the same number that stands for no date.
qint32 dateToDayNumber(const QDate &date) { return date.isValid() ? qint32(kDayZero.daysTo(date)) : 0; }
QString snapshotDateText(const QDate &date) { return date.toString(QStringLiteral("dd/MM/yy")); }

qint32 pickerDayNumber(const QDate &date, bool ticked, const QDate &today) {
    if (!ticked) return 0;
    const qint32 n = dateToDayNumber(date);
    // A ticked picker with an invalid date counts as 0 here, so it too is saved as today.
    return n < 30000 ? dateToDayNumber(today) : n;
}

QString savedLocallyMessage(const QString &nnnn) {
    return QString::fromUtf8("Configuración grabada sin publicar: al editar no se pudo leer el archivo ") + nnnn +
           QStringLiteral("Tarifas.zip de FTP.");
}

QString publicationPendingMessage(const QString &nnnn) {
    return QStringLiteral("No se pudo bajar el archivo ") + nnnn +
           QString::fromUtf8("Tarifas.zip de FTP, que queda como estaba.\r\nLa configuración grabada queda "
                             "pendiente de publicación.");
}

QString tableCopyFailedMessage(const QStringList &names, bool held) {
    QString text =
        QStringLiteral("No se pudieron copiar a la carpeta del cliente: ") + names.join(QStringLiteral(", "));
    if (held) text += QString::fromUtf8("\r\nEl paquete del cliente no se publicó.");
    return text;
}

QString shownAmount(const QString &money) {
    // Only a minus directly followed by the point is changed; ".50" stays as it is.
    return money.startsWith(QLatin1String("-.")) ? QStringLiteral("-0.") + money.mid(2) : money;
}

QString fixedAmount(const QString &typed) {
    // Nothing else is checked here, so any other text goes on to be saved as typed.
    if (typed.isEmpty() || typed == QLatin1String("-")) return QStringLiteral("0");
    return shownAmount(typed);
}

qint32 tableCodeFrom(int tableKindIndex, int connectionIndex, qint32 previous) {
    if (tableKindIndex < 0 || tableKindIndex > 2 || connectionIndex < 0 || connectionIndex > 1) return previous;
    // The kind gives 1 to 3 and FTP adds 3: "*.DAT" (1) is 1 + 1 = 2 by modem and 2 + 3 = 5 by
    // FTP. The names in tableCodeName must keep this order.
    return qint32(tableKindIndex + 1 + (connectionIndex == 0 ? 3 : 0));
}

QString tableCodeName(qint32 code) {
    static const char *kNames[] = {"MODEM *.TAB", "MODEM *.DAT", "MODEM *.TBL", "FTP *.TAB", "FTP *.DAT", "FTP *.TBL"};
    return code >= 1 && code <= 6 ? QString::fromLatin1(kNames[code - 1]) : QString();
}

bool loadSettingsPage(int office, SettingsPageValues &page) {
    const QString folder = existingClientFolder(office);
    if (folder.isEmpty()) return false;
    // Works on a copy, so an exception halfway through the reads leaves the caller's page as it
    // was.
    SettingsPageValues p = page;
    p.phones = QStringList();
    const QString ani = resolveNoCase(folder, kAniFileName);
    // Lines past the thirtieth are dropped, and a short or absent file is filled up with empty
    // lines, so phones has exactly kCabinLines entries.
    if (QFileInfo(ani).isFile()) p.phones = readTextLines(ani).mid(0, kCabinLines);
    while (p.phones.size() < kCabinLines) p.phones << QString();

    p.password = upToFirstBlank(setting(office, "password"));
    p.dawEnd.date = dayNumberToDate(ParseInteger(setting(office, "ultimo *.daw")));
    const qint32 start = ParseInteger(setting(office, "inicio *.daw"));
    p.dawStart.date = dayNumberToDate(start);
    // The start day alone decides both ticks, as it does in the save; an end day without a start
    // day shows unticked.
    p.dawStart.ticked = p.dawEnd.ticked = start != 0;
    p.daysWithoutTelesupervision = setting(office, "dias sin telesupervision");
    const qint32 forced = ParseInteger(setting(office, "dia que se fuerza telesupervision"));
    p.forcedDay = {dayNumberToDate(forced), forced != 0};
    const qint32 lock = ParseInteger(setting(office, "dia bloqueo equipo"));
    p.lockDay = {dayNumberToDate(lock), lock != 0};
    p.lockedLines = setting(office, "cantidad lineas bloqueadas");
    p.amount = shownAmount(setting(office, "Saldo"));
    // Only the exact text "1" means on; an empty or different value means off.
    p.upgrade = setting(office, "UpGrade") == QLatin1String("1");
    p.synchronize = setting(office, "Synchronize") == QLatin1String("1");
    p.amountLeft = shownAmount(setting(office, "Saldo_actual"));
    p.retries = setting(office, "Cantidad_Reintento");
    p.retryMinutes = setting(office, "Tiempo_Reintento");
    page = p;
    return true;
}

bool loadSettingsSnapshot(int office, SettingsSnapshot &snap) {
    if (existingClientFolder(office).isEmpty()) return false;
    // Starting from the caller's snapshot keeps its acronym and table code, which are not read
    // here.
    SettingsSnapshot s = snap;
    // The cuts to 16 here and to 19 for the amount match those in snapshotFromPage. If they
    // differed, an untouched long value would be reported as changed.
    s.password = upToFirstBlank(setting(office, "password")).left(16);
    const qint32 end = ParseInteger(setting(office, "ultimo *.daw"));
    s.dawEnd = snapshotDateText(dayNumberToDate(end));
    s.dawTicked = end != 0;
    const qint32 start = ParseInteger(setting(office, "inicio *.daw"));
    s.dawStart = snapshotDateText(dayNumberToDate(start));
    // The snapshot counts the pair as ticked only when neither day number is 0.
    if (start == 0) s.dawTicked = false;
    // Stored text goes through ParseInteger, while the page's text goes through the stricter
    // wholeNumber, which raises on bad input.
    s.daysWithoutTelesupervision = ParseInteger(setting(office, "dias sin telesupervision"));
    const qint32 forced = ParseInteger(setting(office, "dia que se fuerza telesupervision"));
    s.forcedDay = snapshotDateText(dayNumberToDate(forced));
    s.forcedDayTicked = forced != 0;
    const qint32 lock = ParseInteger(setting(office, "dia bloqueo equipo"));
    s.lockDay = snapshotDateText(dayNumberToDate(lock));
    s.lockDayTicked = lock != 0;
    s.lockedLines = ParseInteger(setting(office, "cantidad lineas bloqueadas"));
    s.amount = shownAmount(setting(office, "Saldo")).left(19);
    s.upgrade = setting(office, "UpGrade") == QLatin1String("1");
    s.synchronize = setting(office, "Synchronize") == QLatin1String("1");
    snap = s;
    return true;
}

SettingsSnapshot snapshotFromPage(const SettingsPageValues &page, const QString &acronym, qint32 tableCode) {
    SettingsSnapshot s;
    s.password = page.password.left(16);
    s.dawStart = snapshotDateText(page.dawStart.date);
    s.dawEnd = snapshotDateText(page.dawEnd.date);
    // One flag covers both dates, so the tick of dawEnd is not read.
    s.dawTicked = page.dawStart.ticked;
    s.daysWithoutTelesupervision = wholeNumber(page.daysWithoutTelesupervision);
    s.forcedDay = snapshotDateText(page.forcedDay.date);
    s.forcedDayTicked = page.forcedDay.ticked;
    s.lockDay = snapshotDateText(page.lockDay.date);
    s.lockDayTicked = page.lockDay.ticked;
    s.lockedLines = wholeNumber(page.lockedLines);
    // The amount is taken as typed, before fixedAmount changes it.
    s.amount = page.amount.left(19);
    s.upgrade = page.upgrade;
    s.synchronize = page.synchronize;
    s.acronym = acronym.left(20);
    s.tableCode = tableCode;
    return s;
}

std::vector<SettingsChange> compareSnapshots(const SettingsSnapshot &b, const SettingsSnapshot &a) {
    std::vector<SettingsChange> out;
    // The text is built for equal fields too, but only a differing one is kept, cut to 255
    // characters.
    auto add = [&](bool differs, QString text, bool amount = false) {
        if (differs) out.push_back({text.left(255), amount});
    };
    add(b.tableCode != a.tableCode,
        changeText("Modificación tipo de tabla = ", tableCodeName(b.tableCode), tableCodeName(a.tableCode)));
    // The entry says that the password changed and carries neither the old nor the new one.
    add(b.password != a.password, QStringLiteral("Modificación Password = "));
    add(b.dawStart != a.dawStart, changeText("Modificación inicio *.Daw = ", b.dawStart, a.dawStart));
    add(b.dawEnd != a.dawEnd, changeText("Modificación Fin *.Daw = ", b.dawEnd, a.dawEnd));
    add(b.dawTicked != a.dawTicked,
        changeText("Modificación Inicio/Fin Daw = ", yesNo(b.dawTicked), yesNo(a.dawTicked)));
    add(b.daysWithoutTelesupervision != a.daysWithoutTelesupervision,
        changeText("Modificación Días sin telesupervisión = ", QString::number(b.daysWithoutTelesupervision),
                   QString::number(a.daysWithoutTelesupervision)));
    add(b.forcedDay != a.forcedDay,
        changeText("Modificación Día que se fuerza telesupervisión = ", b.forcedDay, a.forcedDay));
    // Date and tick are compared apart under the same label, so one edit can give two entries: one
    // with dates, one with Si and No.
    add(b.forcedDayTicked != a.forcedDayTicked, changeText("Modificación Día que se fuerza telesupervisión = ",
                                                           yesNo(b.forcedDayTicked), yesNo(a.forcedDayTicked)));
    add(b.lockDay != a.lockDay, changeText("Modificación Día bloqueo equipo = ", b.lockDay, a.lockDay));
    add(b.lockDayTicked != a.lockDayTicked,
        changeText("Modificación Día bloqueo equipo = ", yesNo(b.lockDayTicked), yesNo(a.lockDayTicked)));
    add(b.lockedLines != a.lockedLines, changeText("Modificación cantidad líneas bloqueadas = ",
                                                   QString::number(b.lockedLines), QString::number(a.lockedLines)));
    // The true marks this change as the amount, which makes saveClientSettings ask for the audit
    // text.
    add(b.amount != a.amount, changeText("Modificación Monto = ", b.amount, a.amount), true);
    add(b.upgrade != a.upgrade, changeText("Modificación UpGrade = ", yesNo(b.upgrade), yesNo(a.upgrade)));
    add(b.synchronize != a.synchronize,
        changeText("Modificación Sincoronizar Fecha y Hora = ", yesNo(b.synchronize), yesNo(a.synchronize)));
    add(b.acronym != a.acronym, changeText("Modificación del acrónimo asignado = ", b.acronym, a.acronym));
    return out;
}

SettingsSaveResult saveClientSettings(const SettingsSaveRequest &r) {
    SettingsSaveResult result;
    // Runs before anything is written, since a wrong number in the page raises here and must leave
    // the files alone.
    result.after = snapshotFromPage(r.page, r.acronym, r.tableCode);
    const QString folder = clientFolderOrThrow(r.office);

    std::vector<SettingsChange> changes = compareSnapshots(r.before, result.after);
    for (auto &c : changes) {
        if (!c.isAmount) continue;
        // Without a callback the audit text is empty and the entry ends in " []".
        const QString audit = r.askAudit ? r.askAudit() : QString();
        // The brackets come after the first cut, so the longer text is cut to 255 again.
        c.text = (c.text + QStringLiteral(" [") + audit + QStringLiteral("]")).left(255);
    }
    // The log keeps the typed amount and the file gets the fixed one: clearing a field that held
    // 10 logs "10 => " and nothing after it, but saves "0".
    result.amountText = fixedAmount(r.page.amount);

    // ANI.TXT, then every setting in one rewrite of Telyarvo.TCP, then the
    // audit lines: a failure says what of that stands and what does not.
    QStringList phones = r.page.phones.mid(0, kCabinLines);
    while (phones.size() < kCabinLines) phones << QString();
    // The phones go first, so a failure here can still report that nothing was saved.
    try {
        writeTextLinesAtomic(resolveNoCase(folder, kAniFileName), phones);
    } catch (const YarvoError &e) {
        failWith(e, QStringLiteral("No se grabó nada de la configuración del cliente %1: ANI.TXT y Telyarvo.TCP "
                                   "quedan como estaban")
                        .arg(r.office));
    }

    const SettingsPageValues &p = r.page;
    const auto day = [&](const QDate &d, bool ticked) { return QString::number(pickerDayNumber(d, ticked, r.today)); };
    // The end day is written under the tick of the start day. With that box unticked both become
    // "0", which is what loadSettingsPage expects when it sets the two ticks together.
    const std::vector<std::pair<QString, QString>> settings = {
        {"password", p.password},
        {"inicio *.daw", day(p.dawStart.date, p.dawStart.ticked)},
        {"ultimo *.daw", day(p.dawEnd.date, p.dawStart.ticked)},
        {"dias sin telesupervision", p.daysWithoutTelesupervision},
        {"dia que se fuerza telesupervision", day(p.forcedDay.date, p.forcedDay.ticked)},
        {"dia bloqueo equipo", day(p.lockDay.date, p.lockDay.ticked)},
        {"cantidad lineas bloqueadas", p.lockedLines},
        {"Saldo", result.amountText},
        {"UpGrade", p.upgrade ? "1" : "0"},
        {"Synchronize", p.synchronize ? "1" : "0"},
        {"Cantidad_Reintento", p.retries},
        {"Tiempo_Reintento", p.retryMinutes},
    };
    // Declared outside the try because its log counts are needed for the final message.
    ClientSettingsSave saved;
    try {
        saved = SetClientSettings(settings, r.office);
    } catch (const YarvoError &e) {
        // ANI.TXT has been replaced by now and is not put back, so the message has to say that the
        // phones were saved.
        failWith(e, QStringLiteral("Se grabaron los teléfonos (ANI.TXT); la configuración del cliente %1 "
                                   "(Telyarvo.TCP) queda como estaba y no se anotó en control.win ni en Log.dat")
                        .arg(r.office));
    }

    // The settings are written: now the activity log tells what changed.
    int entriesWritten = 0;
    QString logError;
    try {
        LogSeries series;
        for (const auto &c : changes) {
            series.add(r.office, QStringLiteral("M"), c.text);
            // Counted after add returns, so an entry whose add throws is not counted as written.
            ++entriesWritten;
        }
        series.close();
    } catch (const FileError &e) {
        // The error is kept rather than thrown at once, because the settings already stand and a
        // control.win failure may have to go into the same message.
        logError = e.message();
    }
    result.logEntries = entriesWritten;
    if (!saved.logError.isEmpty() || !logError.isEmpty()) {
        QString m =
            QStringLiteral("La configuración del cliente %1 se grabó (ANI.TXT y Telyarvo.TCP), pero:").arg(r.office);
        if (!saved.logError.isEmpty())
            m += QStringLiteral("\r\nfaltan en control.win %1 de sus %2 líneas: %3")
                     .arg(saved.logLines - saved.logLinesWritten)
                     .arg(saved.logLines)
                     .arg(saved.logError);
        // With five changes and a failure on the third, two were written and the message reports 3
        // of 5 missing.
        if (!logError.isEmpty())
            m += QStringLiteral("\r\nfaltan en Log.dat %1 de sus %2 entradas: %3")
                     .arg(int(changes.size()) - entriesWritten)
                     .arg(int(changes.size()))
                     .arg(logError);
        // The caller gets an exception and no result here, although ANI.TXT and Telyarvo.TCP
        // already hold the new values.
        throw FileError(m);
    }
    return result;
}

}  // namespace yarvo
