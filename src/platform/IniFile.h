#pragma once
// INI files as the installations already hold them: plain "key=value" lines under
// "[Section]" headers, section and key names matched without regard to case,
// values kept byte for byte (no escapes, no list splitting), Windows-1252.
// A rewrite keeps every line it does not change (comments ";" or "#", blank
// lines, unknown text) in its place, and is written owner read/write only:
// config.ini holds the installation's passwords.
#include <QString>
#include <QStringList>
#include <vector>

namespace yarvo {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(QString path);  // loads when the file exists; throws FileError when unreadable

    const QString &path() const { return path_; }
    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &def = {}) const;
    int intValue(const QString &section, const QString &key, int def) const;
    bool boolValue(const QString &section, const QString &key, bool def) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void setInt(const QString &section, const QString &key, int v) { setValue(section, key, QString::number(v)); }
    void setBool(const QString &section, const QString &key, bool v) { setValue(section, key, v ? "1" : "0"); }
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    void save() const;  // atomic rewrite, CR LF lines, mode 0600
    QString toText() const;
    void parse(const QString &text);

private:
    struct Entry {
        QString key;
        QString value;
        int line;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        int lastLine;
    };
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    QString path_;
    std::vector<QString> lines_;  // the file's lines, changed in place by setValue
    std::vector<Section> sections_;
};

}  // namespace yarvo
