#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

namespace yarvo::ui {
namespace {
DialogScript *g_script = nullptr;

QVariant scripted(DialogKind kind, const QString &caption, const QString &text) {
    g_script->asked.push_back({kind, caption, text});
    if (g_script->answers.empty()) return {};
    QVariant v = g_script->answers.front();
    g_script->answers.pop_front();
    return v;
}

// A window a box may come up over: shown, taking clicks, and no splash.
bool canOwnBox(const QWidget *w) {
    return w && w->isVisible() && w->isEnabled() && w->windowType() != Qt::SplashScreen &&
           w->windowType() != Qt::ToolTip;
}

// The window the box comes up over: the one the operator is using, whichever
// window asked for the box. A box asked for by the main window while the
// operator works in a window that stays above it (the options, the reports)
// would open under that window, and the box, modal, would leave it deaf to
// every click.
QWidget *owner(QWidget *parent) {
    QWidget *active = QApplication::activeWindow();
    if (canOwnBox(active)) return active;
    QWidget *w = parent ? parent->window() : nullptr;
    return canOwnBox(w) ? w : nullptr;
}

// A box must never hide behind other windows: it comes up over its window,
// and stays on top as the program's windows that stay above others do, so
// that none of them covers it whatever the window manager makes of owners.
void bringToFront(QDialog &dialog) {
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
}

int execInFront(QMessageBox &mb) {
    bringToFront(mb);
    return mb.exec();
}

void box(QMessageBox::Icon icon, DialogKind kind, const QString &caption, const QString &text, QWidget *parent) {
    if (g_script) {
        scripted(kind, caption, text);
        return;
    }
    QMessageBox mb(icon, caption, text, QMessageBox::Ok, owner(parent));
    execInFront(mb);
}
}  // namespace

std::unique_ptr<QMessageBox> createQuestionBox(const QString &text, QWidget *parent, const QString &caption) {
    auto mb = std::make_unique<QMessageBox>(QMessageBox::Question, caption.isEmpty() ? kAppTitle : caption, text,
                                            QMessageBox::Yes | QMessageBox::No, owner(parent));
    mb->setDefaultButton(QMessageBox::Yes);
    return mb;
}

DialogScript::DialogScript() { g_script = this; }
DialogScript::~DialogScript() {
    if (g_script == this) g_script = nullptr;
}
QStringList DialogScript::texts() const {
    QStringList out;
    for (const auto &a : asked) out << a.text;
    return out;
}
DialogScript *activeScript() { return g_script; }

void showMessage(const QString &text, QWidget *parent) {
    box(QMessageBox::NoIcon, DialogKind::Message, kAppTitle, text, parent);
}
void showInformation(const QString &text, QWidget *parent) {
    box(QMessageBox::Information, DialogKind::Information, QStringLiteral("Información"), text, parent);
}
void showWarning(const QString &text, QWidget *parent) {
    box(QMessageBox::Warning, DialogKind::Warning, QStringLiteral("Advertencia"), text, parent);
}
void showError(const QString &text, QWidget *parent) {
    box(QMessageBox::Critical, DialogKind::Error, QStringLiteral("Error"), text, parent);
}

bool askYesNo(const QString &text, QWidget *parent, const QString &caption) {
    const QString cap = caption.isEmpty() ? kAppTitle : caption;
    if (g_script) return scripted(DialogKind::YesNo, cap, text).toBool();
    auto mb = createQuestionBox(text, parent, cap);
    return execInFront(*mb) == QMessageBox::Yes;
}

bool inputBox(const QString &caption, const QString &prompt, QString &value, QWidget *parent) {
    if (g_script) {
        const QVariant v = scripted(DialogKind::Input, caption, prompt);
        if (!v.isValid()) return false;
        value = v.toString();
        return true;
    }
    QInputDialog dialog(owner(parent));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(value);
    bringToFront(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue();
    return true;
}

QString openFileName(const QString &caption, const QString &folder, const QString &filter, QWidget *parent) {
    if (g_script) return scripted(DialogKind::OpenFile, caption, filter).toString();
    return QFileDialog::getOpenFileName(owner(parent), caption, folder, filter);
}

QString saveFileName(const QString &caption, const QString &folder, const QString &filter, const QString &proposedName,
                     QWidget *parent) {
    if (g_script) return scripted(DialogKind::SaveFile, caption, proposedName).toString();
    QString start = folder;
    if (!proposedName.isEmpty()) start = (folder.isEmpty() ? QString() : folder + '/') + proposedName;
    return QFileDialog::getSaveFileName(owner(parent), caption, start, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString chooseFolder(const QString &caption, const QString &folder, QWidget *parent) {
    if (g_script) return scripted(DialogKind::Folder, caption, folder).toString();
    return QFileDialog::getExistingDirectory(owner(parent), caption, folder);
}

}  // namespace yarvo::ui
