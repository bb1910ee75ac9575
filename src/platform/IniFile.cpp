/*
 * Reads the program's INI file into two linked views: the raw lines, and an index of sections and
 * entries that each remember the line they came from. Lookups go through the index alone, while
 * toText writes out the raw lines, so setValue has to change both and keep their line numbers in
 * step. Changes stay in memory until save is called.
 */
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
    lines_.clear();
    // Points into sections_, whose push_back may move the elements, so it is set anew right after
    // each one.
    Section *current = nullptr;
    QStringList raw = text.split('\n');
    if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();  // the final line end
    for (QString line : raw) {
        if (line.endsWith('\r')) line.chop(1);
        const int index = int(lines_.size());
        lines_.push_back(line);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';') || t.startsWith('#')) continue;
        if (t.startsWith('[') && t.endsWith(']')) {
            const QString name = t.mid(1, t.size() - 2).trimmed();
            // A header seen twice, in whatever case, continues the first section of that name, so
            // its keys merge.
            current = findSection(name);
            if (!current) {
                sections_.push_back({name, {}, index});
                current = &sections_.back();
            }
            current->lastLine = index;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Lines without "=" and keys above the first header stay in lines_ only: they are written
        // back but no lookup finds them.
        if (eq < 0 || !current) continue;
        const QString key = line.left(eq).trimmed();
        // Only the key is trimmed: "Port = 5" gives key "Port" and value " 5".
        const QString value = line.mid(eq + 1);
        current->lastLine = index;
        bool replaced = false;
        for (auto &e : current->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                e.line = index;  // the last one read counts, and is the one rewritten
                replaced = true;
            }
        if (!replaced) current->entries.push_back({key, value, index});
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
    // The value keeps its spaces, hence the trim. A missing key reads as empty text, which fails
    // to convert like "12x" does, and both give def.
    const int v = value(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

bool IniFile::boolValue(const QString &section, const QString &key, bool def) const {
    bool ok = false;
    const int v = value(section, key).trimmed().toInt(&ok);
    // Any number but 0 is true; words such as "true" are no number and give def.
    return ok ? v != 0 : def;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value) {
    Section *s = findSection(section);
    if (!s) {
        // A new section goes at the end, after a blank line.
        if (!lines_.empty() && !lines_.back().trimmed().isEmpty()) lines_.push_back(QString());
        lines_.push_back('[' + section + ']');
        // The header is the section's last line for now, so the first key lands directly below it.
        sections_.push_back({section, {}, int(lines_.size()) - 1});
        s = &sections_.back();
    }
    for (auto &e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            QString &line = lines_[size_t(e.line)];
            // Cuts at the first "=", where parse split the line too.
            line = line.left(line.indexOf('=') + 1) + value;  // the key as written stays
            return;
        }
    // A new key goes after the section's last line; the lines below move down.
    const int at = s->lastLine + 1;
    for (auto &other : sections_) {
        if (other.lastLine >= at) ++other.lastLine;
        for (auto &e : other.entries)
            if (e.line >= at) ++e.line;
    }
    lines_.insert(lines_.begin() + at, key + '=' + value);
    s->entries.push_back({key, value, at});
    s->lastLine = at;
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
    for (const QString &line : lines_) out += line + QStringLiteral("\r\n");
    return out;
}

// The program's INI file holds passwords and keys: owner read/write only.
void IniFile::save() const { writeFileAtomic(path_, toCp1252(toText()), FileMode::OwnerOnly); }

}  // namespace yarvo
