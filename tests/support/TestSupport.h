#pragma once
// Shared test helpers: a temporary program folder and working folder per test.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace yarvo::test {

// A fresh temporary folder; ProgramFolder and the working folder point into it
// for the life of the object ("prog/" and "work/").
class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    QString root() const;           // ends with "/"
    QString programFolder() const;  // root + "prog/"
    QString workingFolder() const;  // root + "work/"
    QString path(const QString &relative) const { return root() + relative; }
    void writeFile(const QString &relative, const QByteArray &data) const;
    QByteArray readFile(const QString &relative) const;
private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QString sourceDir();  // the project's source folder

}  // namespace yarvo::test
