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
#include <QPushButton>
#include <QScreen>

TFUsuarios *FUsuarios = nullptr;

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

TFUsuarios::TFUsuarios(QWidget *parent)
    // Dialog border, on top, and no close button in the title bar.
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    FUsuarios = this;
    setWindowTitle(yarvo::ui::kAppTitle);
    Label1 = new QLabel(QStringLiteral("Usuario :"), this);
    Label2 = new QLabel(QStringLiteral("Contraseña:"), this);
    txtNombre = new QLineEdit(this);
    txtNombre->setObjectName("txtNombre");
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    BAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    BAceptar->setObjectName("BAceptar");
    BAceptar->setDefault(true);
    BCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BCancelar->setObjectName("BCancelar");
    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtNombre, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(txtPassword, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BAceptar);
    buttons->addWidget(BCancelar);
    grid->addLayout(buttons, 2, 0, 1, 2);
    setFixedSize(sizeHint().expandedTo(QSize(320, 130)));
    connect(BAceptar, &QPushButton::clicked, this, [this] { yarvo::ui::runGuarded([this] { BAceptarClick(); }); });
    // "Aceptar" is the default button: Enter in either field presses it.
    connect(txtNombre, &QLineEdit::returnPressed, BAceptar, &QPushButton::click);
    connect(txtPassword, &QLineEdit::returnPressed, BAceptar, &QPushButton::click);
    connect(BCancelar, &QPushButton::clicked, this, [this] { yarvo::ui::runGuarded([this] { BCancelarClick(); }); });
    FormCreate();
}

TFUsuarios::~TFUsuarios() {
    // Closing the handle of the single-instance lock.
    mutex_.reset();
    if (FUsuarios == this) FUsuarios = nullptr;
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
    txtNombre->clear();
    txtPassword->clear();
    txtNombre->setFocus();
}

void TFUsuarios::BAceptarClick() {
    using namespace yarvo;
    if (isNullLogin(txtNombre->text()) || isNullLogin(txtPassword->text())) {
        ui::endProgram();
        return;
    }
    if (!QFileInfo(session::dataPath(kUserFileName)).isFile()) {
        ui::endProgram();
        return;
    }
    txtNombre->setText(padTo24(txtNombre->text()));
    txtPassword->setText(padTo24(txtPassword->text()));
    const int slot = users_ ? findLoginSlot(*users_, txtNombre->text(), txtPassword->text()) : -1;
    if (slot < 0) {
        ui::endProgram();
        return;
    }
    session::setUserRights((*users_)[slot].rights);
    hide();
    if (QWidget *old = ui::currentMainWindow()) {
        ui::MainWindowApi *oldApi = ui::currentMainWindowApi();
        ui::setCurrentMainWindow(nullptr);
        // The FTP work the old user left running stops first, as
        // "Desconectar" stops it; it never uses the window it leaves.
        if (oldApi) oldApi->disconnectFtp();
        old->hide();
        old->setEnabled(false);
        old->deleteLater();
    }
    auto *splash = new TFSplash;
    splash->show();
    splash->repaint();
    ui::MainWindowApi *created = createMainWindow_ ? createMainWindow_() : nullptr;
    QWidget *main = created ? created->asWidget() : nullptr;
    if (!main) return;
    ui::setCurrentMainWindow(main);
    if (FSplash) FSplash->raise();
    main->setEnabled(true);
    main->setWindowTitle(txtNombre->text());
}

void TFUsuarios::BCancelarClick() {
    using namespace yarvo;
    QWidget *main = ui::currentMainWindow();
    if (!main) {
        ui::endProgram();
        return;
    }
    ui::MainWindowApi *api = ui::currentMainWindowApi();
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
        if (ui::MainWindowApi *main = ui::currentMainWindowApi()) main->disconnectFtp();
    }
    ui::showMessage(r.text);
}

namespace yarvo::ui {
void showLoginForChangeOfUser() {
    if (QWidget *main = currentMainWindow()) {
        main->setEnabled(false);
        if (MainWindowApi *api = currentMainWindowApi()) api->beginChangeOfUser();
    }
    if (FUsuarios) {
        keepAbove(FUsuarios, currentMainWindow());  // the disabled main window never comes over it
        FUsuarios->show();
        FUsuarios->FormShow();
    }
}
}  // namespace yarvo::ui
