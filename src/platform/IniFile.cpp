#include "platform/IniFile.h"

#include "platform/Cp1252.h"
#include "platform/Files.h"

#include <QFileInfo>

namespace yarvo {

IniFile::IniFile(QString path) : path_(std::move(path)) {
    if (QFileInfo(path_).isFile()) parse(fromCp1252(readWholeFile(path_)));
}

void IniFile::parse(const QString &text) {
    sections_.clear();
    Section *current = nullptr;
    for (QString line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';')) continue;
        if (t.startsWith('[') && t.endsWith(']')) {
            const QString name = t.mid(1, t.size() - 2).trimmed();
            current = findSection(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || !current) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        bool replaced = false;
        for (auto &e : current->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) { e.value = value; replaced = true; }
        if (!replaced) current->entries.push_back({key, value});
    }
}

IniFile::Section *IniFile::findSection(const QString &name) {
    for (auto &s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}
const IniFile::Section *IniFile::findSection(const QString &name) const {
    for (const auto &s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

bool IniFile::contains(const QString &section, const QString &key) const {
    if (const Section *s = findSection(section))
        for (const auto &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const {
    if (const Section *s = findSection(section))
        for (const auto &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) return e.value;
    return def;
}

int IniFile::intValue(const QString &section, const QString &key, int def) const {
    bool ok = false;
    const int v = value(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

bool IniFile::boolValue(const QString &section, const QString &key, bool def) const {
    bool ok = false;
    const int v = value(section, key).trimmed().toInt(&ok);
    return ok ? v != 0 : def;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value) {
    Section *s = findSection(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (auto &e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) { e.value = value; return; }
    s->entries.push_back({key, value});
}

QStringList IniFile::sections() const {
    QStringList out;
    for (const auto &s : sections_) out << s.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const {
    QStringList out;
    if (const Section *s = findSection(section))
        for (const auto &e : s->entries) out << e.key;
    return out;
}

QString IniFile::toText() const {
    QString out;
    bool first = true;
    for (const auto &s : sections_) {
        if (!first) out += "\r\n";
        first = false;
        out += '[' + s.name + "]\r\n";
        for (const auto &e : s.entries) out += e.key + '=' + e.value + "\r\n";
    }
    return out;
}

void IniFile::save() const { writeFileAtomic(path_, toCp1252(toText())); }

}  // namespace yarvo
