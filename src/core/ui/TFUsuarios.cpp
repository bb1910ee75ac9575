#include "core/ui/TFUsuarios.h"

#include "core/ErrorPolicy.h"
#include "core/FileUtils.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "core/Startup.h"
#include "core/ui/MainWindowApi.h"
#include "core/ui/MainWindowLink.h"
#include "core/ui/ProgramEnd.h"
#include "core/ui/TFSplash.h"
#include "platform/Paths.h"
#include "platform/Zip.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {
std::function<QSize()> g_screenSize;
QString g_instanceName = QStringLiteral("MutexPrincipal");

QSize screenSize() {
    if (g_screenSize) return g_screenSize();
    if (QScreen *s = QGuiApplication::primaryScreen()) return s->size();
    return {};
}
}  // namespace

void TFUsuarios::setScreenSizeSourceForTests(std::function<QSize()> source) { g_screenSize = std::move(source); }
void TFUsuarios::setInstanceNameForTests(const QString &name) { g_instanceName = name; }

// The window's controls. Each control's objectName is its design name (tests
// find controls by it); the member names say what each control is.
struct TFUsuarios::Form {
    QLabel *nameLabel = nullptr;          // "Label1": "Usuario :"
    QLabel *passwordLabel = nullptr;      // "Label2": "Contraseña:"
    QLineEdit *nameEdit = nullptr;        // "txtNombre"
    QLineEdit *passwordEdit = nullptr;    // "txtPassword"
    QPushButton *acceptButton = nullptr;  // "BAceptar": "Aceptar", the default button
    QPushButton *cancelButton = nullptr;  // "BCancelar": "Cancelar"
};

TFUsuarios::TFUsuarios(yarvo::ui::MainWindowLink &link, QWidget *parent)
    // Dialog border, on top, and no close button in the title bar.
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Form>()),
      link_(link) {
    setWindowTitle(yarvo::ui::kAppTitle);
    ui_->nameLabel = new QLabel(QStringLiteral("Usuario :"), this);
    ui_->nameLabel->setObjectName("Label1");
    ui_->passwordLabel = new QLabel(QStringLiteral("Contraseña:"), this);
    ui_->passwordLabel->setObjectName("Label2");
    ui_->nameEdit = new QLineEdit(this);
    ui_->nameEdit->setObjectName("txtNombre");
    ui_->passwordEdit = new QLineEdit(this);
    ui_->passwordEdit->setObjectName("txtPassword");
    ui_->passwordEdit->setEchoMode(QLineEdit::Password);
    ui_->acceptButton = new QPushButton(QStringLiteral("Aceptar"), this);
    ui_->acceptButton->setObjectName("BAceptar");
    ui_->acceptButton->setDefault(true);
    ui_->cancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
    ui_->cancelButton->setObjectName("BCancelar");
    auto *grid = new QGridLayout(this);
    grid->addWidget(ui_->nameLabel, 0, 0);
    grid->addWidget(ui_->nameEdit, 0, 1);
    grid->addWidget(ui_->passwordLabel, 1, 0);
    grid->addWidget(ui_->passwordEdit, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui_->acceptButton);
    buttons->addWidget(ui_->cancelButton);
    grid->addLayout(buttons, 2, 0, 1, 2);
    setFixedSize(sizeHint().expandedTo(QSize(320, 130)));
    connect(ui_->acceptButton, &QPushButton::clicked, this,
            [this] { yarvo::ui::runGuarded([this] { BAceptarClick(); }); });
    // "Aceptar" is the default button: Enter in either field presses it.
    connect(ui_->nameEdit, &QLineEdit::returnPressed, ui_->acceptButton, &QPushButton::click);
    connect(ui_->passwordEdit, &QLineEdit::returnPressed, ui_->acceptButton, &QPushButton::click);
    connect(ui_->cancelButton, &QPushButton::clicked, this,
            [this] { yarvo::ui::runGuarded([this] { BCancelarClick(); }); });
    FormCreate();
}

TFUsuarios::~TFUsuarios() {
    // Closing the handle of the single-instance lock.
    mutex_.reset();
}

void TFUsuarios::FormCreate() {
    using namespace yarvo;
    // 1-2: the one exception handler and the title that captions every box.
    ui::setExceptionHandler([this](std::exception_ptr e) { AppException(e); });
    QApplication::setApplicationName(ui::kAppTitle);
    QApplication::setApplicationDisplayName(ui::kAppTitle);
    setBeepHook([] { QApplication::beep(); });
    // 3: the program's own path, then every argument.
    QStringList params = QCoreApplication::arguments();
    if (params.isEmpty()) params << QCoreApplication::applicationFilePath();
    session::setStartupParams(params);
    // 4-5: single instance and screen size. An instance that ends here
    // changes no file: the working folder, config.ini, the user file and the
    // scratch folders are left to the instance that runs.
    mutex_ = std::make_unique<InstanceLock>(g_instanceName);
    if (!mutex_->tryAcquire()) {
        const QString failure = mutex_->failure();
        const QString lockPath = mutex_->path();
        mutex_.reset();
        ui::showMessage(failure.isEmpty() ? QStringLiteral("El programa ya esta corriendo. Esta instancia se cerrara")
                                          : QStringLiteral("No se pudo tomar el bloqueo de instancia única %1: %2. "
                                                           "Esta instancia se cerrara")
                                                .arg(lockPath, failure));
        ui::endProgram();
        return;
    }
    const QSize screen = screenSize();
    const QString small = screenCheckMessage(screen.width(), screen.height());
    if (!small.isEmpty()) {
        mutex_.reset();
        ui::showMessage(small);
        ui::endProgram();
        return;
    }
    // 6: no Close (window flags above). 7-11: working folder and user file;
    // an I/O error is reported and leaves the users unloaded, so logins fail.
    ui::runGuarded([this] {
        const StartupData d = resolveStartupFolder(programFolder());
        if (!d.folderMessage.isEmpty()) ui::showMessage(d.folderMessage.join('\n'));
        install::ensureDefaultsWritten();
        setZipSizeLimit(install::zipSizeLimit());
        users_ = prepareWorkingFolder(d.workingFolder);
    });
    if (QScreen *s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

void TFUsuarios::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    FormShow();
}

void TFUsuarios::closeEvent(QCloseEvent *e) { e->ignore(); }

void TFUsuarios::FormShow() {
    raise();
    activateWindow();
    ui_->nameEdit->clear();
    ui_->passwordEdit->clear();
    ui_->nameEdit->setFocus();
}

void TFUsuarios::BAceptarClick() {
    using namespace yarvo;
    if (isNullLogin(ui_->nameEdit->text()) || isNullLogin(ui_->passwordEdit->text())) {
        ui::endProgram();
        return;
    }
    if (!QFileInfo(session::dataPath(kUserFileName)).isFile()) {
        ui::endProgram();
        return;
    }
    ui_->nameEdit->setText(padTo24(ui_->nameEdit->text()));
    ui_->passwordEdit->setText(padTo24(ui_->passwordEdit->text()));
    const int slot = users_ ? findLoginSlot(*users_, ui_->nameEdit->text(), ui_->passwordEdit->text()) : -1;
    if (slot < 0) {
        ui::endProgram();
        return;
    }
    session::setUserRights((*users_)[slot].rights);
    hide();
    if (QWidget *old = link_.current()) {
        ui::MainWindowApi *oldApi = link_.currentApi();
        link_.setCurrent(nullptr);
        // The FTP work the old user left running stops first, as
        // "Desconectar" stops it; it never uses the window it leaves.
        if (oldApi) oldApi->disconnectFtp();
        old->hide();
        old->setEnabled(false);
        old->deleteLater();
    }
    QPointer<TFSplash> splash = new TFSplash;
    splash->show();
    splash->repaint();
    ui::MainWindowApi *created = createMainWindow_ ? createMainWindow_() : nullptr;
    QWidget *main = created ? created->asWidget() : nullptr;
    if (!main) return;
    link_.setCurrent(main);
    // Still up unless its two seconds ended while the window was built.
    if (splash && splash->isVisible()) splash->raise();
    main->setEnabled(true);
    main->setWindowTitle(ui_->nameEdit->text());
}

void TFUsuarios::BCancelarClick() {
    using namespace yarvo;
    QWidget *main = link_.current();
    if (!main) {
        ui::endProgram();
        return;
    }
    ui::MainWindowApi *api = link_.currentApi();
    if (api && api->isChangingUser()) {
        main->setEnabled(true);
        hide();
    }
}

void TFUsuarios::AppException(std::exception_ptr e) {
    using namespace yarvo;
    const ErrorReport r = classifyError(e);
    if (r.action == ErrorAction::Ignore) return;
    if (r.action == ErrorAction::DisconnectThenShow) {
        if (ui::MainWindowApi *main = link_.currentApi()) main->disconnectFtp();
    }
    ui::showMessage(r.text);
}

void TFUsuarios::showForChangeOfUser() {
    using namespace yarvo::ui;
    if (QWidget *main = link_.current()) {
        main->setEnabled(false);
        if (MainWindowApi *api = link_.currentApi()) api->beginChangeOfUser();
    }
    keepAbove(this, link_.current());  // the disabled main window never comes over it
    show();
    FormShow();
}
