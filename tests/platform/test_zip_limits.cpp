// Archives built to hurt: too much declared in all, an implausible
// compression ratio, sizes that lie. Each is refused before anything is
// written, and a refused extraction leaves the target folder as it was.
#include <gtest/gtest.h>

#include "core/Installation.h"
#include "platform/Errors.h"
#include "platform/Zip.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>

using namespace yarvo;

namespace {

// kind: "total" two 700 KiB entries of random bytes; "ratio" one 16 MiB entry
// of zeros; "lying" a good entry, then one of 200 KiB zeros whose headers
// declare 100 bytes.
const char *kBuilder = R"PY(
import io, os, struct, sys, zipfile
path, kind = sys.argv[1], sys.argv[2]
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    if kind == 'total':
        z.writestr('a.tab', os.urandom(700 * 1024))
        z.writestr('b.tab', os.urandom(700 * 1024))
    elif kind == 'ratio':
        z.writestr('bomba.tab', bytes(16 << 20))
    else:
        z.writestr('a.tab', b'nuevo')
        z.writestr('b.tab', bytes(200 * 1024))
data = bytearray(buf.getvalue())
if kind == 'ratio':
    info = zipfile.ZipFile(io.BytesIO(bytes(data))).infolist()[0]
    assert info.file_size > 1000 * info.compress_size, 'fixture not compressed enough'
if kind == 'lying':
    c = data.find(b'PK\x01\x02')
    while c >= 0:
        n = struct.unpack_from('<H', data, c + 28)[0]
        if data[c + 46:c + 46 + n] == b'b.tab':
            struct.pack_into('<I', data, c + 24, 100)
            local = struct.unpack_from('<I', data, c + 42)[0]
            struct.pack_into('<I', data, local + 22, 100)
        c = data.find(b'PK\x01\x02', c + 4)
open(path, 'wb').write(data)
)PY";

// With -c, Python passes what follows the script on as sys.argv[1] and sys.argv[2]. A failed
// assert in the script, such as the one on the ratio fixture, ends in a nonzero exit code and so
// in false here, like a timeout or a crash.
bool buildArchive(const QString &path, const QString &kind) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kBuilder), path, kind});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The limit is global, so the destructor puts back the factory one (0) even when an ASSERT leaves
// the test early. It does not restore an earlier custom limit, so guards must not be nested.
struct LimitGuard {
    explicit LimitGuard(qint64 bytes) { setZipSizeLimit(bytes); }
    ~LimitGuard() { setZipSizeLimit(0); }
};

}  // namespace

TEST(ZipLimits, HostileArchivesAreRefusedAndNothingIsWritten) {
    // The "total" case works by the sum: each entry holds 716,800 bytes and fits under 1,048,576
    // on its own, but the two together make 1,433,600.
    struct Case {
        const char *kind;
        qint64 limit;  // 0: the factory limit
        const char *reason;
    } cases[] = {
        {"total", qint64(1) << 20, "supera el límite de 1048576 bytes"},
        {"ratio", 0, "la entrada bomba.tab declara 16777216 bytes comprimidos en"},
        {"lying", 0, "b.tab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        test::TempEnv env;
        const LimitGuard guard(c.limit);
        const QString zip = env.path("paquete.zip");
        ASSERT_TRUE(buildArchive(zip, c.kind));
        const QString target = env.path("t/");
        QDir().mkpath(target);
        // The old file shares its name with the first entry of the "total" and "lying" archives,
        // so a partial extraction would show as changed contents or as an extra file.
        env.writeFile("t/a.tab", "viejo");

        try {
            extractZip(zip, target, {"*.tab"});
            ADD_FAILURE() << "extracted";
        } catch (const ZipError &e) {
            // A lying size need not be reported as an invalid archive; for that case it is enough
            // that the message names the entry.
            if (QByteArray(c.kind) != "lying") {
                EXPECT_TRUE(e.message().startsWith(zip + QStringLiteral(" no es un archivo ZIP válido: ")))
                    << e.message().toStdString();
            }
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
        // All or nothing: the good entry of a lying archive did not replace the old file either.
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.tab"});
        EXPECT_EQ(env.readFile("t/a.tab"), QByteArray("viejo"));

        // Reading a single entry must be refused as well. In the "total" case b.tab alone is under
        // the limit, so the refusal has to come from the sum over the archive. The guard is still
        // in force here.
        const QString entry = QByteArray(c.kind) == "ratio" ? "bomba.tab" : "b.tab";
        EXPECT_THROW(readZipEntry(zip, entry), ZipError);
    }
}

TEST(ZipLimits, ArchiveWithinTheLimitStillExtracts) {
    test::TempEnv env;
    const QString zip = env.path("paquete.zip");
    ASSERT_TRUE(buildArchive(zip, "total"));
    // 2,097,152 bytes, above the 1,433,600 that the same archive was refused for under a limit of
    // 1 MiB.
    const LimitGuard guard(2 << 20);
    const QString target = env.path("t/");
    QDir().mkpath(target);
    EXPECT_EQ(extractZip(zip, target, {"*.tab"}).extracted, (QStringList{"a.tab", "b.tab"}));
    EXPECT_EQ(QFileInfo(target + "b.tab").size(), 700 * 1024);
    EXPECT_EQ(readZipEntry(zip, "a.tab").size(), 700 * 1024);
}

TEST(ZipLimits, InstallationSettingGivesTheLimit) {
    struct Case {
        // The section header is written in every case, so the empty line stands for a missing key
        // and not for a missing file. Zero, negative and non-numeric values fall back to 256 MiB,
        // and blanks around the number are ignored.
        const char *line;  // "" : no such key
        qint64 bytes;
    } cases[] = {
        {"", qint64(256) << 20},
        {"ZipLimitMiB=2\r\n", qint64(2) << 20},
        {"ZipLimitMiB= 1024 \r\n", qint64(1024) << 20},
        {"ZipLimitMiB=0\r\n", qint64(256) << 20},
        {"ZipLimitMiB=-5\r\n", qint64(256) << 20},
        {"ZipLimitMiB=mucho\r\n", qint64(256) << 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        test::TempEnv env;
        env.writeFile("prog/config.ini", QByteArray("[Instalacion]\r\n") + c.line);
        EXPECT_EQ(install::zipSizeLimit(), c.bytes);
    }
}
