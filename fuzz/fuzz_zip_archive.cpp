// ZIP archives from the server (client packages, rate packages, ".DAZ"
// traffic): read in memory by entry name, listed, and extracted flat into a
// folder, where nothing may land outside it.
#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/Zip.h"

#include <QDirIterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    static const bool limited = (setZipSizeLimit(8 << 20), true);  // keep each run small
    (void)limited;
    const QByteArray archive = fuzz::bytes(data, size);
    for (const char *entry : {"paramet.dat", "Telyarvo.tcp"}) {
        try {
            (void)readZipEntryFromBytes(archive, "fuzz.zip", QString::fromLatin1(entry));
        } catch (const YarvoError &) {
        }
    }
    const QString path = fuzz::inputFile("work/pkg/tarifas.zip", data, size);
    const QString target = fuzz::root() + "work/pkg/out";
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    try {
        (void)listZip(path);
        (void)extractZipEach(path, target);
        (void)extractZip(path, target, {"*.TAB", "*.dat", "Telyarvo.tcp"});
    } catch (const YarvoError &) {
    }
    // Nothing but flat files of the target folder, and never DATO.TCP.
    QDirIterator it(fuzz::root() + "work/pkg", QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p == path || p == target) continue;
        const QFileInfo info(p);
        if (info.absolutePath() != target || info.isDir()) abort();
        if (info.fileName().compare("DATO.TCP", Qt::CaseInsensitive) == 0) abort();
    }
    return 0;
}
