#pragma once
// The login window: the application's main window. It runs the start-up
// sequence, holds the users loaded at start-up and logs operators in.
#include "core/UserFile.h"
#include "platform/InstanceLock.h"

#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace yarvo::ui {
class MainWindowApi;
class MainWindowLink;
}  // namespace yarvo::ui

class TFUsuarios : public QWidget {
    Q_OBJECT
public:
    // link: where the window records the main window it made current.
    explicit TFUsuarios(yarvo::ui::MainWindowLink &link, QWidget *parent = nullptr);
    ~TFUsuarios() override;

    // Brings the window to the front with empty fields, the focus on the name.
    void FormShow();
    // The main window's "Usuario": the current main window disabled and
    // waiting, this window shown above it for a change of user.
    void showForChangeOfUser();

    // What "Aceptar" builds after a login: a fresh main window (it shows
    // itself maximised while created). The program entry sets it.
    void setMainWindowFactory(std::function<yarvo::ui::MainWindowApi *()> create) {
        createMainWindow_ = std::move(create);
    }

    // Tests: the screen size that the start-up checks.
    static void setScreenSizeSourceForTests(std::function<QSize()> source);
    // Tests: the name of the single-instance lock ("MutexPrincipal").
    static void setInstanceNameForTests(const QString &name);
    bool usersLoaded() const { return users_.has_value(); }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void FormCreate();
    void BAceptarClick();
    void BCancelarClick();
    void AppException(std::exception_ptr e);

    std::unique_ptr<yarvo::InstanceLock> mutex_;
    std::optional<std::array<yarvo::UserAccount, yarvo::kUserSlots>> users_;
    std::function<yarvo::ui::MainWindowApi *()> createMainWindow_;
    yarvo::ui::MainWindowLink &link_;
};
