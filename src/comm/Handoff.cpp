/*
 * Passes a folder to the telesupervision program in two steps: the hand-off file is written, then
 * the program is started. Both entry points check their input, build the folder path and write the
 * file before they reach runProgram, so a throw up to there leaves g_running false. That flag is
 * the only state they share, and the end callback clears it.
 */
#include "comm/Handoff.h"

#include <QFileInfo>

#include "clients/ClientFolders.h"
#include "comm/TableUpdate.h"
#include "core/ActivityLog.h"
#include "core/FileUtils.h"
#include "core/Installation.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace yarvo::comm {

namespace {

// The windows take clicks while the program runs: a second hand-off would
// rewrite the file the running program reads and start a second program.
bool g_running = false;

void runProgram(const ProgramRunner &run, std::function<void()> ended) {
    // Set before the runner is called: one that calls end at once would otherwise have its reset
    // overwritten, and later hand-offs would be refused.
    g_running = true;
    auto end = [ended = std::move(ended)] {
        // Cleared before ended runs, so ended may itself start another hand-off.
        g_running = false;
        if (ended) ended();
    };
    const QString program = telesupProgramPath();
    try {
        if (run)
            run(program, end);
        else
            RunAndWait(program, {}, [end](int) { end(); });
    } catch (...) {
        g_running = false;
        throw;
    }
}

// "/a/TABLAS/X//" becomes "/a/TABLAS/X"; a lone "/" stays.
QString withoutFinalSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

}  // namespace

QString telesupFolderPath() { return withTrailingSlash(normalizeFolder(install::telesupFolder())); }

QString handOffFilePath() {
    const QString tablas = resolveNoCase(telesupFolderPath(), QStringLiteral("TABLAS"));
    return resolveNoCase(withTrailingSlash(tablas), kHandOffFile);
}

QString telesupProgramPath() {
    const QString program = install::telesupProgram();
    if (program.startsWith(QLatin1Char('/'))) return program;
    return telesupFolderPath() + program;
}

bool handOffRunning() { return g_running; }

bool handOffTableFolder(const QString &workingFolder, const QString &acronym, const ProgramRunner &run,
                        std::function<void()> ended) {
    // Tested before the acronym, so a busy program gives false even when the acronym is empty.
    if (g_running || !QFileInfo(telesupFolderPath()).isDir()) return false;
    if (acronym.isEmpty()) throw YarvoError(QString::fromUtf8("No hay un acrónimo elegido"));
    if (!isSafeAcronymName(acronym)) throw YarvoError(QString::fromUtf8("Acrónimo no válido: ") + acronym);
    const QString tablas = resolveNoCase(withTrailingSlash(workingFolder), QStringLiteral("TABLAS"));
    const QString folder = withoutFinalSlash(resolveNoCase(withTrailingSlash(tablas), acronym));
    // The folder's line tells the two hand-offs apart: first for tables, second for a client, the
    // other left empty.
    writeTextLinesAtomic(handOffFilePath(), {folder, QString()});
    runProgram(run, std::move(ended));
    return true;
}

bool handOffClientFolder(const QString &workingFolder, const QString &clientField, const ProgramRunner &run,
                         std::function<void()> ended) {
    if (g_running || clientField.isEmpty() || !QFileInfo(telesupFolderPath()).isDir()) return false;
    // Takes the field as typed, before any number check: "12345" is logged under "1234".
    AppendLogEntry(clientField.left(4), QStringLiteral("L"), kHandOffLogText);
    bool ok = false;
    // Blanks around the number are accepted, but "12a" leaves ok false.
    const int office = clientField.trimmed().toInt(&ok);
    if (!ok || office < kFirstOffice || office > kLastOffice)
        throw YarvoError(QString::fromUtf8("'%1' no es un número entero válido").arg(clientField));
    const QString folder = withoutFinalSlash(clientFolderPath(withTrailingSlash(workingFolder), office));
    writeTextLinesAtomic(handOffFilePath(), {QString(), folder});
    runProgram(run, std::move(ended));
    return true;
}

}  // namespace yarvo::comm
