#pragma once
// Every message box, question, input box and file dialog of the program goes
// through here, so tests can answer them from a script and check every text.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QMessageBox;
class QWidget;

namespace yarvo::ui {

inline const QString kAppTitle = QStringLiteral("Yarvo Server");

enum class DialogKind { Message, Information, Warning, Error, YesNo, Input, OpenFile, SaveFile, Folder };

// Plain message box captioned "Yarvo Server" with an OK button.
void showMessage(const QString &text, QWidget *parent = nullptr);
// Information, warning and error dialogs.
void showInformation(const QString &text, QWidget *parent = nullptr);
void showWarning(const QString &text, QWidget *parent = nullptr);
void showError(const QString &text, QWidget *parent = nullptr);
// Yes/No question; true for Yes. caption empty: "Yarvo Server".
bool askYesNo(const QString &text, QWidget *parent = nullptr, const QString &caption = {});
// The Yes/No box askYesNo shows (Yes is the default button); its buttons
// read in Spanish once the application's translations are installed.
std::unique_ptr<QMessageBox> createQuestionBox(const QString &text, QWidget *parent = nullptr,
                                               const QString &caption = {});
// One-line input box; false when cancelled. value holds the default on entry.
bool inputBox(const QString &caption, const QString &prompt, QString &value, QWidget *parent = nullptr);
// File dialogs; empty when cancelled.
QString openFileName(const QString &caption, const QString &folder, const QString &filter, QWidget *parent = nullptr);
QString saveFileName(const QString &caption, const QString &folder, const QString &filter, const QString &proposedName,
                     QWidget *parent = nullptr);
QString chooseFolder(const QString &caption, const QString &folder, QWidget *parent = nullptr);

// Test support: while a script is installed no real dialog is shown. Each
// dialog is recorded; answers are taken in order (a bool for YesNo, a QString
// for Input/OpenFile/SaveFile/Folder; an invalid QVariant cancels). With no
// answer left, questions answer No/cancel.
struct AskedDialog {
    DialogKind kind;
    QString caption;
    QString text;
};

class DialogScript {
public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;
    void answer(const QVariant &v) { answers.push_back(v); }
    QStringList texts() const;
    std::vector<AskedDialog> asked;
    std::deque<QVariant> answers;
};

DialogScript *activeScript();

}  // namespace yarvo::ui
