// Creation, layout and window-level behaviour of the main window.
#include "console/ui/TFMain.h"
#include "platform/ui/ToolButton.h"
#include "console/ui/MainWindowServices.h"

#include <QFocusEvent>

#include "core/ActivityLog.h"
#include "console/ConsoleRules.h"
#include "core/CollectionOptions.h"
#include "console/ui/SettingsPage.h"
#include "core/Installation.h"
#include "core/ModificationLog.h"
#include "core/Session.h"
#include "core/ui/TFConfiguracion.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TFMain *FMain = nullptr;

namespace {
constexpr int kToolbarHeight = 44;
constexpr int kBottomBarHeight = 64;
constexpr int kHeaderHeight = 64;

QLineEdit *lineEdit(QWidget *parent, const char *name, int maxLength) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text) {
    return yarvo::ui::textToolButton(parent, name, text);
}

// The comment memo takes only what the record keeps (255 characters, each
// line followed by CR LF): a key that would pass the limit is refused and a
// paste or drop is cut to what fits, as the line edits do with theirs.
class CommentMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent *e) override {
        QString typed;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) typed = QStringLiteral("\n");
        else if (e->key() == Qt::Key_Tab && !tabChangesFocus()) typed = QStringLiteral("\t");
        else if (!e->text().isEmpty() && e->text().at(0).isPrint()) typed = e->text();
        if (!isReadOnly() && !typed.isEmpty() && fitting(typed) != typed) {
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData *source) override {
        if (!source || !source->hasText()) return;
        QString text = source->text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        insertPlainText(fitting(text));
    }
    void inputMethodEvent(QInputMethodEvent *e) override {
        const QString commit = e->commitString();
        if (!isReadOnly() && !commit.isEmpty()) {
            const QString fit = fitting(commit);
            if (fit != commit) e->setCommitString(fit, e->replacementStart(), e->replacementLength());
        }
        QPlainTextEdit::inputMethodEvent(e);
    }

private:
    // The longest start of `inserted` that fits in place of the selection.
    QString fitting(const QString &inserted) const {
        const QTextCursor c = textCursor();
        const QString text = toPlainText();
        int used = yarvo::commentLength(text.left(c.selectionStart()) + text.mid(c.selectionEnd()));
        QString out;
        for (QChar ch : inserted) {
            const int next = (used == 0 ? 2 : used) + (ch == QLatin1Char('\n') ? 2 : 1);
            if (next > yarvo::kCommentCapacity) break;
            used = next;
            out += ch;
        }
        return out;
    }
};
}  // namespace

TFMain::TFMain(QWidget *parent)
    : QWidget(parent),
      FtpWork(yarvo::comm::ftpService()),
      IdFTP1(&FtpWork.client(0)),
      IdFTP2(&FtpWork.client(1)),
      Ftp(&FtpWork.link()),
      AbortRequested(Ftp->AbortRequested) {
    FMain = this;
    setObjectName(QStringLiteral("FMain"));
    // No close button: the program is left with "Salir".
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint);
    // 800 x 600 outside, frame included, so the smallest screen accepted holds it.
    yarvo::ui::keepOnScreen(this, QSize(800, 600));

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, [this] { yarvo::ui::runGuarded([this] { Timer2Timer(); }); });

    buildToolbar();
    buildPages();
    buildClientPages();
    buildRecordPanel();
    buildBottomBar();
    installFtpHooks();

    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->hide();
    ListBox2->installEventFilter(this);
    connect(ListBox2, &QListWidget::itemClicked, this, [this] { yarvo::ui::runGuarded([this] { ListBox2Click(); }); });

    // Every key typed in the window passes the window's own filter first.
    qApp->installEventFilter(this);

    // Pages and services of the parts above the console.
    if (const auto &decorate = yarvo::ui::mainWindowServices().decorate) decorate(this);

    // Log entries carry the caption, which the login sets to the user's name.
    yarvo::setLogUserSource([this] { return windowTitle(); });
    yarvo::setModificationLogUser([this] { return windowTitle(); });
    // The options window re-arms the collection timer when its settings are saved.
    yarvo::ui::setOptionsLink({[this](bool on, int intervalMs) {
                                   Timer2->stop();
                                   if (!on) return;
                                   Timer2->setInterval(intervalMs);
                                   Timer2->start();
                               },
                               [] {
                                   if (const auto &f = yarvo::ui::mainWindowServices().showLogWindow) f();
                               }});

    resize(1024, 720);
    LayoutMainForm();
    SetClientFieldsReadOnly(true);
    yarvo::ui::runGuarded([this] { SpeedButton1Click(); });
    // Grid titles of the general page; those of the other pages are set by
    // the pages themselves.
    GTelefonos->setHorizontalHeaderLabels({QStringLiteral("Nombre"), QString::fromUtf8("Teléfono")});
    ++programmaticPageChange_;
    PageControl1->setCurrentWidget(TabSheet1);
    --programmaticPageChange_;
    TabSheet1Show();
    // The options' live controls are read afresh for every new main window.
    if (FConfiguracion) FConfiguracion->LoadDialSettings();
    ArmCollectionTimer();
    showMaximized();
}

TFMain::~TFMain() {
    qApp->removeEventFilter(this);
    if (FMain == this) {
        yarvo::setLogUserSource({});
        yarvo::setModificationLogUser({});
        yarvo::ui::setOptionsLink({});
        FMain = nullptr;
    }
}

void TFMain::ArmCollectionTimer() {
    if (const auto ms = yarvo::collectionIntervalMs(yarvo::collectionOptions())) {
        Timer2->setInterval(*ms);
        Timer2->start();
    } else {
        Timer2->stop();
    }
}

// ---------------------------------------------------------------- building

void TFMain::buildToolbar() {
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    SpeedButton7 = toolButton(ToolBar1, "SpeedButton7", QStringLiteral("Salir"));
    BChange = toolButton(ToolBar1, "BChange", QStringLiteral("Usuario"));
    SpeedButton8 = toolButton(ToolBar1, "SpeedButton8", QStringLiteral("Opciones"));
    SpeedButton9 = toolButton(ToolBar1, "SpeedButton9", QStringLiteral("Listar"));
    SpeedButton11 = toolButton(ToolBar1, "SpeedButton11", QStringLiteral("Tarifas"));
    SpeedButton10 = toolButton(ToolBar1, "SpeedButton10", QStringLiteral("Ayuda"));

    auto guarded = [this](void (TFMain::*handler)()) {
        return [this, handler] { yarvo::ui::runGuarded([this, handler] { (this->*handler)(); }); };
    };
    auto item = [&](QMenu *menu, const char *name, const QString &text, void (TFMain::*handler)()) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, guarded(handler));
        return a;
    };

    PopupOpciones = new QMenu(this);
    Configuracin1 = item(PopupOpciones, "Configuracin1", QString::fromUtf8("Configuración"), &TFMain::Configuracin1Click);
    CrearYarvotcp1 = item(PopupOpciones, "CrearYarvotcp1", QStringLiteral("Crear FTP.TCP"), &TFMain::CrearYarvotcp1Click);
    Upgrades1 = item(PopupOpciones, "Upgrades1", QStringLiteral("Upgrades"), &TFMain::Upgrades1Click);

    PopupListar = new QMenu(this);
    RB1 = item(PopupListar, "RB1", QStringLiteral("*.TRB"), &TFMain::RB1Click);
    RF1 = item(PopupListar, "RF1", QStringLiteral("*.TRF"), &TFMain::RF1Click);
    DAW1 = item(PopupListar, "DAW1", QStringLiteral("*.DAW"), &TFMain::DAW1Click);
    Reportes1 = item(PopupListar, "Reportes1", QStringLiteral("Reportes"), &TFMain::Reportes1Click);
    // Once "Listar" has been opened, the fixed-folder layout offers no "Upgrades".
    connect(PopupListar, &QMenu::aboutToHide, this, [this] {
        if (yarvo::install::ftpLayout() == yarvo::FtpLayout::FixedFolders) Upgrades1->setVisible(false);
    });

    PopupTarifas = new QMenu(this);
    PopupAcronimo = PopupTarifas->addMenu(QString::fromUtf8("Acrónimo"));
    PopupAcronimo->menuAction()->setObjectName(QStringLiteral("Crearacronimo1"));
    Crearacronimo1 = PopupAcronimo->menuAction();
    connect(PopupAcronimo, &QMenu::aboutToShow, this, guarded(&TFMain::Crearacronimo1Click));
    CrearAcrnimo1 = item(PopupAcronimo, "CrearAcrnimo1", QString::fromUtf8("Crear Acrónimo"), &TFMain::CrearAcrnimo1Click);
    Renombraracrnimo1 = item(PopupAcronimo, "Renombraracrnimo1", QString::fromUtf8("Renombrar acrónimo"), &TFMain::Renombraracrnimo1Click);
    Borraracrnimo1 = item(PopupAcronimo, "Borraracrnimo1", QString::fromUtf8("Borrar acrónimo"), &TFMain::Borraracrnimo1Click);
    PopupTarifas->addSeparator();
    PopupTabla = PopupTarifas->addMenu(QStringLiteral("Tabla"));
    Tabla1 = PopupTabla->menuAction();
    Tabla1->setObjectName(QStringLiteral("Tabla1"));
    Actualizar1 = item(PopupTabla, "Actualizar1", QStringLiteral("Actualizar"), &TFMain::Actualizar1Click);
    Ver1 = item(PopupTabla, "Ver1", QStringLiteral("Ver"), &TFMain::Ver1Click);

    PopupTipoTabla = new QMenu(this);
    ZIP2 = item(PopupTipoTabla, "ZIP2", QStringLiteral("*.DAT"), &TFMain::ZIP2Click);
    AB2 = item(PopupTipoTabla, "AB2", QStringLiteral("*.TAB"), &TFMain::AB2Click);
    BL2 = item(PopupTipoTabla, "BL2", QStringLiteral("*.TBL"), &TFMain::BL2Click);
    COS1 = item(PopupTipoTabla, "COS1", QStringLiteral("*.COS"), &TFMain::COS1Click);

    PopupAyuda = new QMenu(this);
    YarvonetAyuda1 = item(PopupAyuda, "YarvonetAyuda1", QStringLiteral("Yarvonet - Ayuda"), &TFMain::YarvonetAyuda1Click);
    Acercade1 = item(PopupAyuda, "Acercade1", QStringLiteral("Acerca de..."), &TFMain::Acercade1Click);
    PopupAyuda->addSeparator();
    Actualizacin1 = item(PopupAyuda, "Actualizacin1", QString::fromUtf8("Actualización"), &TFMain::Actualizacin1Click);
    PopupAyuda->addSeparator();

    connect(SpeedButton7, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton7Click));
    connect(BChange, &QToolButton::clicked, this, guarded(&TFMain::BChangeClick));
    connect(SpeedButton8, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton8Click));
    connect(SpeedButton9, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton9Click));
    connect(SpeedButton11, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton11Click));
    connect(SpeedButton10, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton10Click));
}

QWidget *TFMain::buildHeaderStrip(QWidget *page, const QString &suffix, std::array<QLineEdit *, 4> &fields) {
    auto *strip = new QWidget(page);
    strip->setObjectName("HeaderStrip" + suffix);
    strip->setFixedHeight(kHeaderHeight);
    const int i = suffix.isEmpty() ? 0 : suffix.toInt();
    const QString captions[4] = {QString::fromUtf8("Nº Oficina :"), QStringLiteral("Reportado :"),
                                 QString::fromUtf8("Denominación :"), QStringLiteral("Modificado :")};
    const char *names[4] = {"txtCliente", "txtReporte", "txtDenominacion", "txtModificado"};
    const int limits[4] = {4, 32767, 50, 32767};
    for (int k = 0; k < 4; ++k) {
        headerLabels_[i][k] = new QLabel(captions[k], strip);
        fields[k] = lineEdit(strip, names[k], limits[k]);
        fields[k]->setObjectName(QString::fromLatin1(names[k]) + suffix);
        fields[k]->setReadOnly(true);  // only the general page's office field is typed in, while editing
    }
    strip->installEventFilter(this);
    headerStrips_[i] = strip;
    headerFields_[i] = fields;
    return strip;
}

void TFMain::buildPages() {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet1, QString::fromUtf8("Información general"));
    PageControl1->addTab(TabSheet2, QString::fromUtf8("Configuración"));
    PageControl1->addTab(TabSheet3, QString::fromUtf8("Configuración"));

    std::array<QLineEdit *, 4> f0{}, f1{}, f2{};
    auto *v1 = new QVBoxLayout(TabSheet1);
    v1->addWidget(buildHeaderStrip(TabSheet1, QString(), f0));
    txtCliente = f0[0]; txtReporte = f0[1]; txtDenominacion = f0[2]; txtModificado = f0[3];
    auto *v2 = new QVBoxLayout(TabSheet2);
    v2->addWidget(buildHeaderStrip(TabSheet2, QStringLiteral("1"), f1));
    txtCliente1 = f1[0]; txtReporte1 = f1[1]; txtDenominacion1 = f1[2]; txtModificado1 = f1[3];
    TabSheet2Body = new QWidget;
    TabSheet2Body->setObjectName(QStringLiteral("TabSheet2Body"));
    v2->addWidget(yarvo::ui::scrolled(TabSheet2Body, TabSheet2), 1);
    auto *v3 = new QVBoxLayout(TabSheet3);
    v3->addWidget(buildHeaderStrip(TabSheet3, QStringLiteral("2"), f2));
    txtCliente2 = f2[0]; txtReporte2 = f2[1]; txtDenominacion2 = f2[2]; txtModificado2 = f2[3];
    TabSheet3Body = new QWidget;
    TabSheet3Body->setObjectName(QStringLiteral("TabSheet3Body"));
    v3->addWidget(yarvo::ui::scrolled(TabSheet3Body, TabSheet3), 1);

    buildGeneralPage();

    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        yarvo::ui::runGuarded([this] {
            QWidget *page = PageControl1->currentWidget();
            if (page == TabSheet1) TabSheet1Show();
            else if (page == TabSheet2) TabSheet2Show();
            else if (page == TabSheet3) TabSheet3Show();
            if (programmaticPageChange_ == 0) PageControl1Change();
        });
    });
}

void TFMain::buildGeneralPage() {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("TabSheet1Body"));
    static_cast<QVBoxLayout *>(TabSheet1->layout())->addWidget(yarvo::ui::scrolled(body, TabSheet1), 1);
    auto *grid = new QGridLayout(body);
    for (int c = 0; c < 6; ++c) grid->setColumnStretch(c, 1);

    auto addressGroup = [&](const QString &title, const char *suffix, QLineEdit *&dir, QLineEdit *&loc,
                            QLineEdit *&jur, QLineEdit *&cp, int cpLimit) {
        auto *g = new QGroupBox(title, body);
        auto *gl = new QGridLayout(g);
        const QString captions[4] = {QString::fromUtf8("Dirección :"), QStringLiteral("Localidad :"),
                                     QString::fromUtf8("Jurisdicción :"), QStringLiteral("C.P. :")};
        QLineEdit **fields[4] = {&dir, &loc, &jur, &cp};
        const char *names[4] = {"txtDireccion", "txtLocalidad", "txtJuridiccion", "txtCP"};
        for (int k = 0; k < 4; ++k) {
            *fields[k] = lineEdit(g, names[k], k == 3 ? cpLimit : 50);
            (*fields[k])->setObjectName(QString::fromLatin1(names[k]) + QString::fromLatin1(suffix));
            gl->addWidget(new QLabel(captions[k], g), k, 0);
            gl->addWidget(*fields[k], k, 1);
        }
        gl->setColumnStretch(0, 1);
        gl->setColumnStretch(1, 2);
        return g;
    };
    GroupPrincipal = addressGroup(QStringLiteral("Principal"), "1", txtDireccion1, txtLocalidad1, txtJuridiccion1, txtCP1, 20);
    GroupAlternativa = addressGroup(QStringLiteral("Alternativa"), "2", txtDireccion2, txtLocalidad2, txtJuridiccion2, txtCP2, 20);
    grid->addWidget(GroupPrincipal, 0, 0, 1, 3);
    grid->addWidget(GroupAlternativa, 0, 3, 1, 3);

    txtFax = lineEdit(body, "txtFax", 20);
    SpeedButton12 = toolButton(body, "SpeedButton12", QStringLiteral("Discar"));
    txtEmail = lineEdit(body, "txtEmail", 50);
    BEmail = new QPushButton(QStringLiteral("E-mail"), body);
    BEmail->setObjectName(QStringLiteral("BEmail"));
    cbEquipo = new QComboBox(body);
    cbEquipo->setObjectName(QStringLiteral("cbEquipo"));
    cbEquipo->addItems({QStringLiteral("P.C."), QStringLiteral("KTR-730"), QStringLiteral("TESSARIN")});
    cbEquipo->setCurrentIndex(-1);
    grid->addWidget(new QLabel(QStringLiteral("Fax :"), body), 1, 0);
    grid->addWidget(txtFax, 1, 1);
    grid->addWidget(SpeedButton12, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("E-mail :"), body), 1, 3);
    grid->addWidget(txtEmail, 1, 4);
    grid->addWidget(BEmail, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Equipo :"), body), 2, 0);
    grid->addWidget(cbEquipo, 2, 1);

    GroupContactos = new QGroupBox(QString::fromUtf8("Teléfonos de contactos"), body);
    auto *cl = new QVBoxLayout(GroupContactos);
    GTelefonos = new QTableWidget(yarvo::kContactRows, 2, GroupContactos);
    GTelefonos->setObjectName(QStringLiteral("GTelefonos"));
    GTelefonos->verticalHeader()->hide();
    GTelefonos->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    cl->addWidget(GTelefonos);
    GroupComentarios = new QGroupBox(QStringLiteral("Comentarios"), body);
    auto *ml = new QVBoxLayout(GroupComentarios);
    MComentarios = new CommentMemo(GroupComentarios);
    MComentarios->setObjectName(QStringLiteral("MComentarios"));
    ml->addWidget(MComentarios);
    grid->addWidget(GroupContactos, 3, 0, 1, 6);
    grid->addWidget(GroupComentarios, 4, 0, 1, 6);
    grid->setRowStretch(3, 1);
    grid->setRowStretch(4, 1);

    auto guarded = [this](void (TFMain::*handler)()) {
        return [this, handler] { yarvo::ui::runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(SpeedButton12, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton12Click));
    connect(BEmail, &QPushButton::clicked, this, guarded(&TFMain::BEmailClick));
}

void TFMain::buildRecordPanel() {
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    ImagePanel4 = new QLabel(this);
    ImagePanel4->setObjectName(QStringLiteral("ImagePanel4"));
    ImagePanel4->setAlignment(Qt::AlignCenter);
    ImagePanel4->setText(QStringLiteral("Yarvo"));
    auto make = [this](const char *name, const QString &text, void (TFMain::*handler)()) {
        auto *b = new QPushButton(text, Panel4);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { yarvo::ui::runGuarded([this, handler] { (this->*handler)(); }); });
        return b;
    };
    BNuevo = make("BNuevo", QStringLiteral("Nuevo"), &TFMain::BNuevoClick);
    BEditar = make("BEditar", QStringLiteral("Editar"), &TFMain::BEditarClick);
    bEliminar = make("bEliminar", QStringLiteral("Eliminar"), &TFMain::bEliminarClick);
    BOrden = make("BOrden", QStringLiteral("Replicar"), &TFMain::BOrdenClick);
}

void TFMain::buildBottomBar() {
    Panel10 = new QWidget(this);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    auto guarded = [this](void (TFMain::*handler)()) {
        return [this, handler] { yarvo::ui::runGuarded([this, handler] { (this->*handler)(); }); };
    };
    SpeedButton1 = toolButton(Panel10, "SpeedButton1", QStringLiteral("|<"));
    SpeedButton3 = toolButton(Panel10, "SpeedButton3", QStringLiteral("<"));
    SpeedButton5 = toolButton(Panel10, "SpeedButton5", QStringLiteral("Buscar"));
    SpeedButton4 = toolButton(Panel10, "SpeedButton4", QStringLiteral(">"));
    SpeedButton2 = toolButton(Panel10, "SpeedButton2", QStringLiteral(">|"));
    connect(SpeedButton1, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton1Click));
    connect(SpeedButton3, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton3Click));
    connect(SpeedButton5, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton5Click));
    connect(SpeedButton4, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton4Click));
    connect(SpeedButton2, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton2Click));

    // The FTP memo, progress and connection indicator stay usable while
    // editing, so they sit beside the browse bar rather than inside it.
    MemoFtp = new QPlainTextEdit(this);
    MemoFtp->setObjectName(QStringLiteral("MemoFtp"));
    MemoFtp->setReadOnly(true);
    MemoFtp->setMinimumSize(60, 40);  // a few lines are enough in the bottom bar
    GroupProgress = new QGroupBox(QStringLiteral("progress bar"), this);
    auto *pl = new QVBoxLayout(GroupProgress);
    ProgressBar1 = new QProgressBar(GroupProgress);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    pl->addWidget(ProgressBar1);
    ImageConexion = new QLabel(QStringLiteral("FTP"), this);
    ImageConexion->setObjectName(QStringLiteral("ImageConexion"));
    ImageConexion->setAlignment(Qt::AlignCenter);
    ImageConexion->setContextMenuPolicy(Qt::CustomContextMenu);
    ImageConexion->hide();
    PopupConexion = new QMenu(this);
    Desconectar1 = PopupConexion->addAction(QStringLiteral("Desconectar"));
    Desconectar1->setObjectName(QStringLiteral("Desconectar1"));
    connect(Desconectar1, &QAction::triggered, this, guarded(&TFMain::Desconectar1Click));
    connect(ImageConexion, &QLabel::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupConexion->popup(ImageConexion->mapToGlobal(p)); });
}

// ---------------------------------------------------------------- layout

void TFMain::LayoutMainForm() {
    const int w = width();
    const int h = height();
    // Toolbar: six buttons of a sixth of the width each.
    ToolBar1->setGeometry(0, 0, w, kToolbarHeight);
    QToolButton *tools[6] = {SpeedButton7, BChange, SpeedButton8, SpeedButton9, SpeedButton11, SpeedButton10};
    for (int i = 0; i < 6; ++i) tools[i]->setGeometry(i * (w / 6), 0, w / 6, kToolbarHeight);

    // Bottom bar: unit of a tenth of the width.
    const int u = w / 10;
    const int barTop = h - kBottomBarHeight;
    Panel10->setGeometry(0, barTop, 5 * u, kBottomBarHeight);
    QToolButton *nav[5] = {SpeedButton1, SpeedButton3, SpeedButton5, SpeedButton4, SpeedButton2};
    for (int i = 0; i < 5; ++i) nav[i]->setGeometry(i * u, 0, u, kBottomBarHeight);
    MemoFtp->setGeometry(5 * u, barTop, 2 * u, kBottomBarHeight);
    GroupProgress->setGeometry(7 * u, barTop, 2 * u, kBottomBarHeight);
    ImageConexion->setGeometry(9 * u, barTop, u, kBottomBarHeight);

    // Record panel on the right, its picture above it; buttons a quarter of its height each.
    const int panelWidth = std::max(100, w / 8);
    const int middleTop = kToolbarHeight;
    const int middleHeight = barTop - middleTop;
    PageControl1->setGeometry(0, middleTop, w - panelWidth, middleHeight);
    ImagePanel4->setGeometry(w - panelWidth, middleTop, panelWidth, middleHeight / 3);
    Panel4->setGeometry(w - panelWidth, middleTop + middleHeight / 3, panelWidth, middleHeight - middleHeight / 3);
    const int ph = Panel4->height();
    QPushButton *rec[4] = {BNuevo, BEditar, bEliminar, BOrden};
    for (int i = 0; i < 4; ++i) rec[i]->setGeometry(0, i * (ph / 4), panelWidth, ph / 4);

    // The acronym list sits under "Tarifas".
    ListBox2->setGeometry(SpeedButton11->x(), kToolbarHeight, SpeedButton11->width(), std::max(120, h / 3));
    ListBox2->raise();
}

void TFMain::layoutHeaderStrip(QWidget *strip) {
    int i = 0;
    while (i < 3 && headerStrips_[i] != strip) ++i;
    if (i == 3) return;
    const int c = (strip->width() - 20) / 6;
    const int rowH = kHeaderHeight / 2 - 4;
    const auto &f = headerFields_[i];
    const auto &l = headerLabels_[i];
    l[0]->setGeometry(10, 2, c, rowH);
    f[0]->setGeometry(c + 10, 2, 2 * c, rowH);
    l[1]->setGeometry(10, rowH + 6, c, rowH);
    f[1]->setGeometry(c + 10, rowH + 6, 2 * c, rowH);
    l[2]->setGeometry(3 * c + 10, 2, c, rowH);
    f[2]->setGeometry(4 * c + 10, 2, 2 * c, rowH);
    l[3]->setGeometry(3 * c + 10, rowH + 6, c, rowH);
    f[3]->setGeometry(4 * c + 10, rowH + 6, 2 * c, rowH);
}

void TFMain::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    LayoutMainForm();
}

// ---------------------------------------------------------------- window events

void TFMain::closeEvent(QCloseEvent *e) {
    // Neither the title bar nor the keyboard closes the console.
    e->ignore();
}

void TFMain::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) yarvo::ui::runGuarded([this] { FormActivate(); });
}

void TFMain::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!shown_) {
        shown_ = true;
        yarvo::ui::runGuarded([this] { FormShow(); });
    }
}

void TFMain::FormActivate() {
    GTelefonos->setHorizontalHeaderLabels({QStringLiteral("Nombre"), QString::fromUtf8("Teléfono")});
    hideFixedFolderControls();
}

void TFMain::FormShow() {
    ShowSerialSpeedSelector = yarvo::session::hasStartupParam(QStringLiteral("+P")) ||
                              yarvo::session::hasStartupParam(QStringLiteral("+VP"));
}

bool TFMain::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize) {
        for (QWidget *s : headerStrips_)
            if (watched == s) layoutHeaderStrip(s);
    } else if (watched == ListBox2 && event->type() == QEvent::FocusOut) {
        // The table-kind menu popping up over the list does not take it away.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) ListBox2Exit();
    } else if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this && w == QApplication::focusWidget()) {
            const auto *ke = static_cast<QKeyEvent *>(event);
            QChar key;
            if (ke->key() == Qt::Key_Backspace) key = yarvo::kBackspace;
            else if (ke->key() == Qt::Key_Escape) key = yarvo::kEscape;
            else if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) key = yarvo::kEnter;
            else if (!ke->text().isEmpty()) key = ke->text().at(0);
            if (!key.isNull()) {
                bool discard = false;
                FormKeyPress(watched, key, discard);
                if (discard) return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
