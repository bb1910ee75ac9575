/*
 * Decides what one call with a controller will do and writes it as a list of command lines. The
 * controller's identification and one listing of the client folder are the inputs. A firmware
 * upgrade is settled first, because it excludes the tables, the base file and the ordinary
 * configuration exchange. The order of the lines is the order of the work, and the finished list
 * also yields the names that SerialCall lets the controller ask for or offer.
 */
#include "comm/serial/CallScript.h"

#include "clients/CarrierTable.h"
#include "comm/serial/SerialWire.h"
#include "core/FileUtils.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QFile>

namespace yarvo::serial {
namespace {

// Blanks around the digits are accepted; empty text throws like any other text that is no number.
qint64 numberOf(const QByteArray &text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) throw YarvoError(QStringLiteral("'%1' no es un número válido").arg(QString::fromLatin1(text)));
    return v;
}

// The controller's firmware date, characters 4 to 9 of its identification.
qint64 firmwareDateOf(const QByteArray &controllerId) {
    if (controllerId.size() < 9)
        throw YarvoError(QStringLiteral("La identificación del equipo es demasiado corta (%1 bytes): "
                                        "falta la fecha de su firmware")
                             .arg(controllerId.size()));
    return numberOf(controllerId.mid(3, 6));
}

// "RX/PARAMET.DAT" with prefix "RX/" gives "PARAMET.DAT". Upper case lets the caller test a name
// in any spelling.
QSet<QString> namesAfter(const QStringList &lines, const QString &prefix) {
    QSet<QString> out;
    for (const QString &l : lines)
        if (l.startsWith(prefix)) out.insert(l.mid(prefix.size()).toUpper());
    return out;
}

}  // namespace

// The lines speak from the controller's side, so what it receives is what this program sends.
QSet<QString> SessionScript::namesToSend() const { return namesAfter(lines, QStringLiteral("RX/")); }
QSet<QString> SessionScript::namesToReceive() const { return namesAfter(lines, QStringLiteral("TX/")); }

SessionScript buildSessionScript(const ScriptInputs &in) {
    SessionScript s;
    // One listing of the folder serves the thousands of probes below.
    QSet<QString> present;
    for (const QString &name : listNoCase(in.folder, QStringLiteral("*"))) present.insert(name.toUpper());
    const auto has = [&](const QString &name) { return present.contains(name.toUpper()); };
    const auto pathOf = [&](const QString &name) { return resolveNoCase(in.folder, name); };
    const bool ktr = in.controllerId == kKtr730Id;

    s.lines << QStringLiteral("VERSION");

    // The variant is the value of the last identification byte, not its character: a byte of value
    // 3 gives "3", while the character '3' would give "51". An empty identification gives "0".
    const QString variant =
        ktr ? QStringLiteral("2") : QString::number(in.controllerId.isEmpty() ? 0 : quint8(in.controllerId.back()));
    // Goes back from today, so the first file that qualifies is the newest one. For 15 March 2024
    // and variant 2 the name is "E6V240315M2.X19".
    for (int d = 0; d <= kSearchDays && s.pendingFirmwareFile.isEmpty(); ++d) {
        const QString name = "E6V" + in.today.addDays(-d).toString(QStringLiteral("yyMMdd")) + "M" + variant + ".X19";
        if (!has(name)) continue;
        // The yyMMdd digits compare as numbers, so 240315 is newer than 231231. The kKtr730Id
        // controller takes the newest file found without this comparison; for others the
        // identification is read here, and a short one throws once a file exists.
        if (ktr || numberOf(name.mid(3, 6).toLatin1()) > firmwareDateOf(in.controllerId)) s.pendingFirmwareFile = name;
    }
    const bool upgrade = !s.pendingFirmwareFile.isEmpty();

    // The second byte of the identification, or -1 when it is too short, which then counts as a
    // version other than 6.
    const int version = in.controllerId.size() > 1 ? quint8(in.controllerId[1]) : -1;
    if (!upgrade && version != 6) {
        s.log.push_back({QString::fromUtf8(" Error: No se encuentra archivo de actualización E6."), true});
        // The lines below are still appended after this QUIT, and their names still count in
        // namesToSend and namesToReceive.
        s.lines << QStringLiteral("QUIT");
    }
    s.lines << QStringLiteral("GETCLOCK");
    // An upgrade asks for the traffic whatever the accumulate option and the folder layout say.
    if ((in.accumulateTraffic && in.layout == FtpLayout::UserFolder) || upgrade)
        s.lines << QStringLiteral("TX/TRAFICO.TRF");

    if (!upgrade) {
        // A "PARAMET.DAT" takes the place of the dated table, which is then not looked for.
        if (has(QStringLiteral("PARAMET.DAT"))) {
            s.lines << QStringLiteral("RX/PARAMET.DAT");
        } else {
            QString table;
            for (int d = 0; d <= kSearchDays; ++d) {
                const QString name = equipment::tblFileName(in.today.addDays(-d));
                if (!has(name)) continue;
                const QString sizeText = FileSizeText(pathOf(name));
                // 65407 bytes still pass and 65408 do not. The search ends here as well, so an
                // older, smaller table is not sent in place of the newest.
                if (sizeText.toLongLong() >= kMaxTableSize) {
                    s.log.push_back(
                        {" Error: No se envia " + name + "[" + sizeText + "]porque excede a 65408 Byte", true});
                    break;
                }
                // The last 10 bytes of the table, once unscrambled, hold its checksum as decimal
                // text.
                const QByteArray tail = equipment::unscrambleTbl(readWholeFile(pathOf(name)).right(10));
                const qint64 checksum = numberOf(tail);
                bool current = false;
                if (has(QStringLiteral("CONFIGURACION"))) {
                    const QByteArray image = readWholeFile(pathOf(QStringLiteral("CONFIGURACION")));
                    // The image holds the table name in bytes 347 to 358 and its checksum in the 4
                    // bytes from 359, hence the minimum of 363. Both must match for the table to
                    // count as loaded, and the size is tested first so that a short image is not
                    // read past its end.
                    current = image.size() >= 363 && qint64(getBe32(image, 359)) == checksum &&
                              QString::fromLatin1(image.mid(347, 12)).compare(name, Qt::CaseInsensitive) == 0;
                }
                if (current)
                    s.log.push_back({QStringLiteral(" Tabla ya actualizada"), false});
                else
                    table = name;
                break;
            }
            // In another layout the table is still examined and logged, but no line asks for it.
            if (!table.isEmpty() && in.layout == FtpLayout::UserFolder) s.lines << "RX/" + table;
        }
    }
    if (has(QStringLiteral("BASE.TXT")) && !upgrade) {
        const QString sizeText = FileSizeText(pathOf(QStringLiteral("BASE.TXT")));
        if (sizeText.toLongLong() <= kMaxBaseSize)
            s.lines << QStringLiteral("RX/BASE.TXT");
        else
            s.log.push_back({" Error: No se envia BASE.TXT[" + sizeText + "] porque excede a 16380 Byte", true});
    }
    if (in.receiveTables && !upgrade) s.lines << QStringLiteral("TX/TABLAS");
    // Comes before "RX/CONFIGURACION", so the image just received is the one SerialCall merges the
    // prepared values into.
    if (!ktr) s.lines << QStringLiteral("TX/CONFIGURACION");
    if (upgrade) s.lines << QStringLiteral("RX/ACTUALIZACION.X19");
    // The configuration is fetched back after it was sent, so the stored image is what the
    // controller then reports.
    if (has(QStringLiteral("CONFIGURACION.NEW")) && !upgrade)
        s.lines << QStringLiteral("RX/CONFIGURACION") << QStringLiteral("TX/CONFIGURACION");
    if (upgrade && !ktr) s.lines << QStringLiteral("RX/CONFIGURACION");
    s.lines << QStringLiteral("QUIT");
    return s;
}

// The file must be written before the controller's request for it is served. The returned script
// goes to the caller, which takes the permitted names and the firmware file from it.
SessionScript writeSessionScript(const ScriptInputs &in) {
    SessionScript s = buildSessionScript(in);
    QByteArray text;
    for (const QString &l : s.lines) text += l.toLatin1() + "\r\n";
    writeFileAtomic(resolveNoCase(in.folder, QStringLiteral("telesup.scr")), text);
    return s;
}

}  // namespace yarvo::serial
