#pragma once
// Shared by the harnesses: a private working folder for the process, the
// input written as a file where a reader takes a path, and a Qt core
// application for the code that asks for one.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "core/Session.h"
#include "platform/Paths.h"

namespace yarvo::fuzz {

// The process's folder: "prog/" is the program folder, "work/" the working folder.
inline const QString &root() {
    static const QString path = [] {
        static int argc = 1;
        static char name[] = "yarvo-fuzz";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        static QTemporaryDir dir(QDir::tempPath() + "/yarvo-fuzz-XXXXXX");
        const QString r = dir.path() + '/';
        QDir(r).mkpath("prog");
        QDir(r).mkpath("work");
        setProgramFolderForTests(r + "prog/");
        session::setWorkingFolder(r + "work/");
        return r;
    }();
    return path;
}
inline QString workingFolder() { return root() + "work/"; }

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Writes the input as the file relative (under root()) and returns its path.
// A scratch input, not a file of the system: written in place.
inline QString inputFile(const QString &relative, const uint8_t *data, size_t size) {
    const QString path = root() + relative;
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    if (f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) abort();
    return path;
}

// The input as text: Latin-1 bytes, so every byte reaches the parser.
inline QString latin1(const uint8_t *data, size_t size) {
    return QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
}

}  // namespace yarvo::fuzz
