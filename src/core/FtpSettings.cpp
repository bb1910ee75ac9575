/*
 * Reads and writes single values in a file of fixed-size scrambled slots. A key's position in the
 * key list is its slot number, so the order of that list is part of the file format. Reading
 * fetches one slot; writing loads or builds the whole word list, replaces one slot and stores
 * everything atomically.
 */
#include "core/FtpSettings.h"

#include "core/Installation.h"
#include "core/ScrambledFile.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/WordFile.h"

#include <QFileInfo>

namespace yarvo {
namespace {

// words must already reach past the slot, since std::copy checks no bounds. Slot 6 starts at 6 *
// 11 = 66 and ends at word 76.
void putSlot(std::vector<quint32> &words, int slot, const QString &value) {
    const auto enc = encodeSlot(value, kFtpSlotWords - 1, currentKeyWord());
    std::copy(enc.begin(), enc.end(), words.begin() + slot * kFtpSlotWords);
}

// A value missing from the list is stored as empty text, and the words after slot 6 stay zero.
std::vector<quint32> freshFile(const QStringList &values) {
    std::vector<quint32> words(kFtpSettingsWords, 0);
    for (int s = 0; s < 7; ++s) putSlot(words, s, values.value(s));
    return words;
}

}  // namespace

const QStringList &ftpSettingKeys() {
    static const QStringList keys{"server",     "username",   "password",    "dirtablas",
                                  "dirtrafico", "dirupgrade", "denominacion"};
    return keys;
}

int ftpSettingSlot(const QString &key) { return int(ftpSettingKeys().indexOf(key)); }

QString ftpSettingDefault(const QString &key) {
    // The case numbers are positions in ftpSettingKeys(); reordering the keys means changing this
    // switch and the one in ftpSettingCreationValue.
    switch (ftpSettingSlot(key)) {
    case 0: return install::defaultFtpServer();
    case 1: return install::defaultFtpUser();
    case 2: return install::defaultFtpPassword();
    case 3: return QStringLiteral("Tablas");
    case 4: return QStringLiteral("Trafico");
    case 5: return QStringLiteral("Upgrade");
    case 6: return QStringLiteral("Yarvo Comunicaciones S.R.L.");
    default: return {};
    }
}

QString ftpSettingCreationValue(const QString &key) {
    switch (ftpSettingSlot(key)) {
    case 3: return QStringLiteral("tablas");
    case 4: return QStringLiteral("trafico");
    case 5: return QStringLiteral("upgrade");
    case 6: return QStringLiteral("Yarvo");
    // Slots 0 to 2 land here, so a new file takes its account from the installation settings.
    default: return ftpSettingDefault(key);
    }
}

void GetFtpSetting(const QString &key, QString &value) {
    const int slot = ftpSettingSlot(key);
    if (slot < 0) return;
    const QString path = session::dataPath(kFtpSettingsFileName);
    if (!QFileInfo(path).isFile()) {
        value = ftpSettingDefault(key);
        return;
    }
    value = trimTrailingControl(decodeSlot(WordFile(path).read(slot * kFtpSlotWords, kFtpSlotWords)));
}

QString GetFtpSetting(const QString &key) {
    QString v;
    GetFtpSetting(key, v);
    return v;
}

void SetFtpSetting(const QString &path, const QString &key, const QString &value) {
    const WordFile file(path);
    const int slot = ftpSettingSlot(key);
    std::vector<quint32> words;
    if (file.exists()) {
        if (slot < 0) return;
        words = file.readAll();
        // Padding a short file keeps putSlot inside the vector; a longer file keeps its extra
        // words.
        if (words.size() < size_t(kFtpSettingsWords)) words.resize(kFtpSettingsWords, 0);
    } else {
        QStringList creation;
        for (const QString &k : ftpSettingKeys()) creation << ftpSettingCreationValue(k);
        words = freshFile(creation);
    }
    if (slot >= 0) putSlot(words, slot, value);
    file.writeAllAtomic(words);
}

void writeFtpSettingsFile(const QString &path, const QStringList &values) {
    WordFile(path).writeAllAtomic(freshFile(values));
}

}  // namespace yarvo
