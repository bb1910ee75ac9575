// Creation, layout and window-level behaviour of the main window.
#include "console/ui/TFMain.h"
#include "console/ui/TFBrowser.h"
#include "console/ui/TFBusqueda.h"
#include "console/ui/TFMainForm.h"
#include "console/ui/TFReplicar.h"
#include "platform/ui/ToolButton.h"

#include <QFocusEvent>

#include "console/ConsoleRules.h"
#include "console/ui/EquipmentPages.h"
#include "console/ui/FieldBindings.h"
#include "console/ui/SettingsPage.h"
#include "core/ActivityLog.h"
#include "core/CollectionOptions.h"
#include "core/Installation.h"
#include "core/ModificationLog.h"
#include "core/Session.h"
#include "core/ui/TFConfiguracion.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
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
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// These fixed pixel heights frame LayoutMainForm, which shares out what lies between the toolbar
// and the bottom bar. A window 720 high leaves 720 - 44 - 64 = 612 for the pages, the FTP memo and
// the record panel.
constexpr int kToolbarHeight = 44;
constexpr int kBottomBarHeight = 64;
// layoutHeaderStrip derives its two rows from this height, so a change here moves the header
// fields of the three pages together.
constexpr int kHeaderHeight = 64;

// The room of six lines of sixty characters of the memo's font, its frame
// and margins included.
QSize ftpMemoMinimum(const QPlainTextEdit *memo) {
    const QFontMetrics fm(memo->font());
    // Frame and document margin count twice, once for each side, and four pixels are spare. The
    // same sum serves for width and height.
    const int chrome = 2 * memo->frameWidth() + 2 * int(memo->document()->documentMargin()) + 4;
    // The width rests on the average character, so in a proportional font a line of wide letters
    // holds fewer than sixty.
    return QSize(60 * fm.averageCharWidth() + chrome, 6 * fm.lineSpacing() + chrome);
}

// typingLimit: the most characters the operator may type; a value shown
// from the record is never cut to it (setWholeText).
QLineEdit *lineEdit(QWidget *parent, const char *name, int typingLimit) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    yarvo::ui::bind::setTypingLimit(e, typingLimit);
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
    // Works out what text the key would insert and asks fitting() before the base class changes
    // anything. Shortcuts such as Ctrl+V carry no printable text, so they pass through here and
    // their text is measured in insertFromMimeData.
    void keyPressEvent(QKeyEvent *e) override {
        QString typed;
        // Enter and Tab are recognised by key code because their own text is a control character,
        // which the isPrint() test below would let through unmeasured.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            typed = QStringLiteral("\n");
        else if (e->key() == Qt::Key_Tab && !tabChangesFocus())
            typed = QStringLiteral("\t");
        else if (!e->text().isEmpty() && e->text().at(0).isPrint())
            typed = e->text();
        // A single key either fits whole or gives an empty result, so any difference means
        // refusal. Accepting the event without passing it on keeps the key from going on to the
        // parent widgets. A read-only memo skips the test and leaves the key to the base class.
        if (!isReadOnly() && !typed.isEmpty() && fitting(typed) != typed) {
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    // Paste and drop both arrive here. Content without text is dropped, and the rest goes in as
    // plain text over the selection, which is the same replacement that fitting() measures.
    void insertFromMimeData(const QMimeData *source) override {
        if (!source || !source->hasText()) return;
        QString text = source->text();
        // Line ends become a single "\n" before measuring, because fitting() charges two for "\n"
        // but one for "\r". CR LF pairs go first: replacing lone CRs first would turn each pair
        // into two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        insertPlainText(fitting(text));
    }
    // Text composed by an input method, such as an accented letter or a candidate from a list, is
    // committed here and not through keyPressEvent, so the limit has to be applied again. The
    // replacement range is handed back unchanged; only the committed text is shortened.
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
        // The insertion will replace the selection, so the selected text is left out of the count.
        // With nothing selected, start and end coincide and the whole text counts.
        const QTextCursor c = textCursor();
        const QString text = toPlainText();
        int used = yarvo::commentLength(text.left(c.selectionStart()) + text.mid(c.selectionEnd()));
        QString out;
        for (QChar ch : inserted) {
            // An empty memo costs nothing, but its first character also brings in the CR LF of its
            // line, hence the 2. Typing "ab", a line break and "c" into an empty memo counts 3, 4,
            // 6, 7, the length of "ab", CR LF, "c", CR LF. With a limit of 255, a single line
            // therefore holds 253 characters.
            const int next = (used == 0 ? 2 : used) + (ch == QLatin1Char('\n') ? 2 : 1);
            // Stops at the first character that does not fit instead of skipping it, so the result
            // is an unbroken start of the text. A line break needs two free places and can be
            // refused where a letter would still fit.
            if (next > yarvo::kCommentCapacity) break;
            used = next;
            out += ch;
        }
        return out;
    }
};
}  // namespace

// Builds the whole window, fills it and shows it maximised. Ftp is taken from FtpWork and
// AbortRequested from Ftp, so the class must declare these members in that order: members are
// initialised in order of declaration, whatever the order of this list.
TFMain::TFMain(TFConfiguracion *options, QWidget *parent)
    : QWidget(parent),
      ui_(std::make_unique<Form>()),
      FtpWork(yarvo::comm::ftpService()),
      Ftp(&FtpWork.link()),
      AbortRequested(Ftp->AbortRequested),
      optionsWindow_(options) {
    setObjectName(QStringLiteral("FMain"));
    // No close button: the program is left with "Salir".
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint);
    // 800 x 600 outside, frame included, so the smallest screen accepted holds it.
    yarvo::ui::keepOnScreen(this, QSize(800, 600));

    // The timer is only prepared here; ArmCollectionTimer near the end of the constructor decides
    // whether it runs. The one second set here remains the interval when the options give no
    // period.
    ui_->collectionTimer = new QTimer(this);
    ui_->collectionTimer->setObjectName(QStringLiteral("Timer2"));
    ui_->collectionTimer->setInterval(1000);
    connect(ui_->collectionTimer, &QTimer::timeout, this, [this] { yarvo::ui::runGuarded([this] { Timer2Timer(); }); });

    // The builders create the controls without placing most of the window's parts. LayoutMainForm
    // uses pointers from the toolbar, pages, record panel, bottom bar and acronym list, so it can
    // run only after all of these exist.
    buildToolbar();
    buildPages();
    buildClientPages();
    buildRecordPanel();
    buildBottomBar();
    installFtpHooks();

    // The list is a child of the window and not of a page or the toolbar, so it can lie over the
    // pages just below the "Tarifas" button. It starts hidden.
    ui_->acronymList = new QListWidget(this);
    ui_->acronymList->setObjectName(QStringLiteral("ListBox2"));
    ui_->acronymList->hide();
    ui_->acronymList->installEventFilter(this);
    connect(ui_->acronymList, &QListWidget::itemClicked, this,
            [this] { yarvo::ui::runGuarded([this] { ListBox2Click(); }); });

    // Every key typed in the window passes the window's own filter first.
    qApp->installEventFilter(this);

    // Log entries carry the caption, which the login sets to the user's name.
    yarvo::setLogUserSource([this] { return windowTitle(); });
    // The function reads the caption each time it is called, so a later change of user shows in
    // later entries. It holds a pointer to this window, which is why the destructor takes it back.
    yarvo::setModificationLogUser([this] { return windowTitle(); });
    followOptionsWindow();

    // Resizing a window that is not yet shown delivers no resize event until it appears, so the
    // layout is called by hand.
    resize(1024, 720);
    LayoutMainForm();
    SetClientFieldsReadOnly(true);
    // Runs the handler of the "|<" button, guarded by hand because no signal connection wraps it
    // here.
    yarvo::ui::runGuarded([this] { SpeedButton1Click(); });
    // Grid titles of the general page; those of the other pages are set by
    // the pages themselves.
    ui_->contacts->setHorizontalHeaderLabels({QStringLiteral("Nombre"), QString::fromUtf8("Teléfono")});
    // While this counter is above zero, the page-change slot skips PageControl1Change, which is
    // kept for changes made by the operator. Being a counter, it also stands nested changes; each
    // increment needs its decrement.
    ++programmaticPageChange_;
    ui_->pages->setCurrentWidget(ui_->generalPage);
    --programmaticPageChange_;
    // Called directly because setCurrentWidget sends no signal when the general page is already
    // the current one.
    TabSheet1Show();
    // The options' live controls are read afresh for every new main window.
    if (optionsWindow_) optionsWindow_->LoadDialSettings();
    ArmCollectionTimer();
    // Showing comes last: it sets off showEvent and resizeEvent, whose handlers work on the
    // finished controls.
    showMaximized();
}

// The application filter and the two log functions point at this window, so they go before it
// does. A superseded window leaves the log functions alone, since the constructor of a newer
// window has put its own in their place and clearing them would take the user away from its
// entries.
TFMain::~TFMain() {
    qApp->removeEventFilter(this);
    if (!superseded_) {
        yarvo::setLogUserSource({});
        yarvo::setModificationLogUser({});
    }
}

// Links both ways: this window keeps the help window, and the help window learns which main window
// it serves. A null pointer just clears this side. The search and replication windows are linked
// in the same way.
void TFMain::setHelpWindow(TFBrowser *w) {
    helpWindow_ = w;
    if (w) w->setMainWindow(this);
}

void TFMain::setSearchWindow(TFBusqueda *w) {
    searchWindow_ = w;
    if (w) w->setMainWindow(this);
}

void TFMain::setReplicationWindow(TFReplicar *w) {
    replicationWindow_ = w;
    if (w) w->setMainWindow(this);
}

// The unique connection makes repeated calls harmless, as a second identical connection is
// refused. Qt can compare connections only when the slot is a member function, so a lambda would
// not do here. Without an options window nothing is connected.
void TFMain::followOptionsWindow() {
    // The options window re-arms the collection timer when its settings are
    // saved; the connection ends with this window.
    if (optionsWindow_)
        connect(optionsWindow_, &TFConfiguracion::collectionTimerChanged, this, &TFMain::applyCollectionTimer,
                Qt::UniqueConnection);
}

// Takes the new setting from the options window's signal. Switching off keeps the old interval;
// switching on begins a full new period from this moment, even if the timer was already part way
// through one.
void TFMain::applyCollectionTimer(bool on, int intervalMs) {
    // Only the newest main window follows the options.
    if (superseded_) return;
    ui_->collectionTimer->stop();
    if (!on) return;
    ui_->collectionTimer->setInterval(intervalMs);
    ui_->collectionTimer->start();
}

// Sets the timer from the stored options. An empty result means there is no period: the timer
// stops and its interval stays as it was, so collectionInterval() still returns a number.
void TFMain::ArmCollectionTimer() {
    if (const auto ms = yarvo::collectionIntervalMs(yarvo::collectionOptions())) {
        ui_->collectionTimer->setInterval(*ms);
        ui_->collectionTimer->start();
    } else {
        ui_->collectionTimer->stop();
    }
}

// ---------------------------------------------------------------- building

void TFMain::buildToolbar() {
    ui_->toolbar = new QWidget(this);
    ui_->toolbar->setObjectName(QStringLiteral("ToolBar1"));
    ui_->exitButton = toolButton(ui_->toolbar, "SpeedButton7", QStringLiteral("Salir"));
    ui_->userButton = toolButton(ui_->toolbar, "BChange", QStringLiteral("Usuario"));
    ui_->optionsButton = toolButton(ui_->toolbar, "SpeedButton8", QStringLiteral("Opciones"));
    ui_->listButton = toolButton(ui_->toolbar, "SpeedButton9", QStringLiteral("Listar"));
    ui_->tablesButton = toolButton(ui_->toolbar, "SpeedButton11", QStringLiteral("Tarifas"));
    ui_->helpButton = toolButton(ui_->toolbar, "SpeedButton10", QStringLiteral("Ayuda"));

    // Makes a slot out of a member function. The slot copies the window pointer and the handler,
    // so it outlives this function and can be connected to signals that fire much later.
    auto guarded = [this](void (TFMain::*handler)()) {
        return [this, handler] { yarvo::ui::runGuarded([this, handler] { (this->*handler)(); }); };
    };
    // This helper captures by reference and is used only while the toolbar is built. What the
    // connection keeps is the slot from guarded(), which holds its own copies.
    auto item = [&](QMenu *menu, const char *name, const QString &text, void (TFMain::*handler)()) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, guarded(handler));
        return a;
    };

    ui_->optionsMenu = new QMenu(this);
    ui_->optionsMenu->setObjectName(QStringLiteral("PopupOpciones"));
    ui_->settingsAction =
        item(ui_->optionsMenu, "Configuracin1", QString::fromUtf8("Configuración"), &TFMain::Configuracin1Click);
    ui_->exportFtpAction =
        item(ui_->optionsMenu, "CrearYarvotcp1", QStringLiteral("Crear FTP.TCP"), &TFMain::CrearYarvotcp1Click);
    ui_->upgradesAction = item(ui_->optionsMenu, "Upgrades1", QStringLiteral("Upgrades"), &TFMain::Upgrades1Click);

    ui_->listMenu = new QMenu(this);
    ui_->listMenu->setObjectName(QStringLiteral("PopupMenu2"));
    ui_->trbAction = item(ui_->listMenu, "RB1", QStringLiteral("*.TRB"), &TFMain::RB1Click);
    ui_->trfAction = item(ui_->listMenu, "RF1", QStringLiteral("*.TRF"), &TFMain::RF1Click);
    ui_->dawAction = item(ui_->listMenu, "DAW1", QStringLiteral("*.DAW"), &TFMain::DAW1Click);
    ui_->reportsAction = item(ui_->listMenu, "Reportes1", QStringLiteral("Reportes"), &TFMain::Reportes1Click);
    // Once "Listar" has been opened, the fixed-folder layout offers no "Upgrades".
    connect(ui_->listMenu, &QMenu::aboutToHide, this, [this] {
        if (yarvo::install::ftpLayout() == yarvo::FtpLayout::FixedFolders) ui_->upgradesAction->setVisible(false);
    });

    ui_->tablesMenu = new QMenu(this);
    ui_->tablesMenu->setObjectName(QStringLiteral("PopupMenu1"));
    ui_->acronymMenu = ui_->tablesMenu->addMenu(QString::fromUtf8("Acrónimo"));
    ui_->acronymMenu->menuAction()->setObjectName(QStringLiteral("Crearacronimo1"));
    // The submenu's own entry is kept as an action, so that the whole submenu can be hidden or
    // disabled through it. The "Tabla" submenu below is kept the same way.
    ui_->acronymAction = ui_->acronymMenu->menuAction();
    // Opening a submenu does not trigger its entry as a click on an ordinary item would, so the
    // handler hangs on aboutToShow and runs at every opening.
    connect(ui_->acronymMenu, &QMenu::aboutToShow, this, guarded(&TFMain::Crearacronimo1Click));
    ui_->createAcronymAction =
        item(ui_->acronymMenu, "CrearAcrnimo1", QString::fromUtf8("Crear Acrónimo"), &TFMain::CrearAcrnimo1Click);
    ui_->renameAcronymAction = item(ui_->acronymMenu, "Renombraracrnimo1", QString::fromUtf8("Renombrar acrónimo"),
                                    &TFMain::Renombraracrnimo1Click);
    ui_->deleteAcronymAction =
        item(ui_->acronymMenu, "Borraracrnimo1", QString::fromUtf8("Borrar acrónimo"), &TFMain::Borraracrnimo1Click);
    ui_->tablesMenu->addSeparator();
    ui_->tableMenu = ui_->tablesMenu->addMenu(QStringLiteral("Tabla"));
    ui_->tableAction = ui_->tableMenu->menuAction();
    ui_->tableAction->setObjectName(QStringLiteral("Tabla1"));
    ui_->updateTablesAction =
        item(ui_->tableMenu, "Actualizar1", QStringLiteral("Actualizar"), &TFMain::Actualizar1Click);
    ui_->viewTablesAction = item(ui_->tableMenu, "Ver1", QStringLiteral("Ver"), &TFMain::Ver1Click);

    // A separate popup, not a submenu of "Tarifas". It can open over the acronym list, which is
    // why eventFilter ignores a loss of focus caused by a popup.
    ui_->tableKindMenu = new QMenu(this);
    ui_->tableKindMenu->setObjectName(QStringLiteral("PopupMenu3"));
    ui_->datAction = item(ui_->tableKindMenu, "ZIP2", QStringLiteral("*.DAT"), &TFMain::ZIP2Click);
    ui_->tabAction = item(ui_->tableKindMenu, "AB2", QStringLiteral("*.TAB"), &TFMain::AB2Click);
    ui_->tblAction = item(ui_->tableKindMenu, "BL2", QStringLiteral("*.TBL"), &TFMain::BL2Click);
    ui_->cosAction = item(ui_->tableKindMenu, "COS1", QStringLiteral("*.COS"), &TFMain::COS1Click);

    ui_->helpMenu = new QMenu(this);
    ui_->helpMenu->setObjectName(QStringLiteral("PopupAyuda"));
    ui_->helpPageAction =
        item(ui_->helpMenu, "YarvonetAyuda1", QStringLiteral("Yarvonet - Ayuda"), &TFMain::YarvonetAyuda1Click);
    ui_->aboutAction = item(ui_->helpMenu, "Acercade1", QStringLiteral("Acerca de..."), &TFMain::Acercade1Click);
    ui_->helpMenu->addSeparator();
    ui_->updatePageAction =
        item(ui_->helpMenu, "Actualizacin1", QString::fromUtf8("Actualización"), &TFMain::Actualizacin1Click);
    ui_->helpMenu->addSeparator();

    connect(ui_->exitButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton7Click));
    connect(ui_->userButton, &QToolButton::clicked, this, guarded(&TFMain::BChangeClick));
    connect(ui_->optionsButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton8Click));
    connect(ui_->listButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton9Click));
    connect(ui_->tablesButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton11Click));
    connect(ui_->helpButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton10Click));
}

// Builds one page's copy of the header and stores its widgets in ui_->headers[index], with index 0
// for general, 1 for settings and 2 for equipment. The first copy has plain names such as
// txtCliente, the others add their index, as in txtCliente1.
QWidget *TFMain::buildHeaderStrip(QWidget *page, int index) {
    const QString suffix = index == 0 ? QString() : QString::number(index);
    Form::HeaderStrip &h = ui_->headers[index];
    auto *strip = new QWidget(page);
    strip->setObjectName("HeaderStrip" + suffix);
    strip->setFixedHeight(kHeaderHeight);
    // Captions, names, limits and field pointers are matched by position, and layoutHeaderStrip
    // relies on the same order, so an entry has to be moved in all of them at once.
    const QString captions[4] = {QString::fromUtf8("Nº Oficina :"), QStringLiteral("Reportado :"),
                                 QString::fromUtf8("Denominación :"), QStringLiteral("Modificado :")};
    const char *names[4] = {"txtCliente", "txtReporte", "txtDenominacion", "txtModificado"};
    const int limits[4] = {4, 32767, 50, 32767};
    QLineEdit **fields[4] = {&h.office, &h.reported, &h.denomination, &h.modified};
    for (int k = 0; k < 4; ++k) {
        h.labels[k] = new QLabel(captions[k], strip);
        *fields[k] = lineEdit(strip, names[k], limits[k]);
        (*fields[k])->setObjectName(QString::fromLatin1(names[k]) + suffix);
        (*fields[k])->setReadOnly(true);  // only the general page's office field is typed in, while editing
    }
    // The strip has no layout manager. Its resize events come to eventFilter, which has
    // layoutHeaderStrip place the labels and fields.
    strip->installEventFilter(this);
    h.strip = strip;
    return strip;
}

// Builds the tabs, each with a fixed header above a scrolling body, and connects the page-change
// signal last. Adding the first tab already makes it current, and an earlier connection would run
// the page handlers on half-built pages.
void TFMain::buildPages() {
    ui_->pages = new QTabWidget(this);
    ui_->pages->setObjectName(QStringLiteral("PageControl1"));
    ui_->generalPage = new QWidget;
    ui_->generalPage->setObjectName(QStringLiteral("TabSheet1"));
    ui_->settingsTab = new QWidget;
    ui_->settingsTab->setObjectName(QStringLiteral("TabSheet2"));
    ui_->equipmentTab = new QWidget;
    ui_->equipmentTab->setObjectName(QStringLiteral("TabSheet3"));
    ui_->pages->addTab(ui_->generalPage, QString::fromUtf8("Información general"));
    ui_->pages->addTab(ui_->settingsTab, QString::fromUtf8("Configuración"));
    // Bears the same caption as the settings tab because the two are alternatives:
    // setOtherPagesShown keeps the settings tab hidden while this one is visible.
    ui_->pages->addTab(ui_->equipmentTab, QString::fromUtf8("Configuración"));

    auto *v1 = new QVBoxLayout(ui_->generalPage);
    v1->addWidget(buildHeaderStrip(ui_->generalPage, 0));
    auto *v2 = new QVBoxLayout(ui_->settingsTab);
    v2->addWidget(buildHeaderStrip(ui_->settingsTab, 1));
    // The body is left empty here and kept in ui_, so the settings controls can be put in later
    // without touching the header or the scroll area. The equipment body works the same way.
    ui_->settingsBody = new QWidget;
    ui_->settingsBody->setObjectName(QStringLiteral("TabSheet2Body"));
    v2->addWidget(yarvo::ui::scrolled(ui_->settingsBody, ui_->settingsTab), 1);
    auto *v3 = new QVBoxLayout(ui_->equipmentTab);
    v3->addWidget(buildHeaderStrip(ui_->equipmentTab, 2));
    ui_->equipmentBody = new QWidget;
    ui_->equipmentBody->setObjectName(QStringLiteral("TabSheet3Body"));
    v3->addWidget(yarvo::ui::scrolled(ui_->equipmentBody, ui_->equipmentTab), 1);

    buildGeneralPage();

    connect(ui_->pages, &QTabWidget::currentChanged, this, [this](int) {
        yarvo::ui::runGuarded([this] {
            QWidget *page = ui_->pages->currentWidget();
            if (page == ui_->generalPage)
                TabSheet1Show();
            else if (page == ui_->settingsTab)
                TabSheet2Show();
            else if (page == ui_->equipmentTab)
                TabSheet3Show();
            // The page's own show handler above runs for every change to one of the three pages;
            // this one is left out while the program itself is switching pages.
            if (programmaticPageChange_ == 0) PageControl1Change();
        });
    });
}

void TFMain::buildGeneralPage() {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("TabSheet1Body"));
    // The cast relies on buildPages having given the general page a QVBoxLayout that already holds
    // the header strip. The body goes below it and takes the remaining height.
    static_cast<QVBoxLayout *>(ui_->generalPage->layout())->addWidget(yarvo::ui::scrolled(body, ui_->generalPage), 1);
    auto *grid = new QGridLayout(body);
    // Six equal columns let the two address groups take three each, while the fax and e-mail row
    // fits label, field and button twice.
    for (int c = 0; c < 6; ++c) grid->setColumnStretch(c, 1);

    // Builds one address group and leaves its fields in the given Address. The suffix tells the
    // two groups' object names apart, for example txtCP1 and txtCP2. The postcode takes its own
    // typing limit and the other three fields take 50.
    auto addressGroup = [&](const QString &title, const char *suffix, Form::Address &a, int cpLimit) {
        auto *g = new QGroupBox(title, body);
        auto *gl = new QGridLayout(g);
        const QString captions[4] = {QString::fromUtf8("Dirección :"), QStringLiteral("Localidad :"),
                                     QString::fromUtf8("Jurisdicción :"), QStringLiteral("C.P. :")};
        QLineEdit **fields[4] = {&a.street, &a.locality, &a.jurisdiction, &a.postcode};
        const char *names[4] = {"txtDireccion", "txtLocalidad", "txtJuridiccion", "txtCP"};
        for (int k = 0; k < 4; ++k) {
            *fields[k] = lineEdit(g, names[k], k == 3 ? cpLimit : 50);
            (*fields[k])->setObjectName(QString::fromLatin1(names[k]) + QString::fromLatin1(suffix));
            gl->addWidget(new QLabel(captions[k], g), k, 0);
            gl->addWidget(*fields[k], k, 1);
        }
        gl->setColumnStretch(0, 1);
        gl->setColumnStretch(1, 2);
        a.group = g;
    };
    addressGroup(QStringLiteral("Principal"), "1", ui_->mainAddress, 20);
    addressGroup(QStringLiteral("Alternativa"), "2", ui_->otherAddress, 20);
    ui_->mainAddress.group->setObjectName(QStringLiteral("GroupPrincipal"));
    ui_->otherAddress.group->setObjectName(QStringLiteral("GroupAlternativa"));
    grid->addWidget(ui_->mainAddress.group, 0, 0, 1, 3);
    grid->addWidget(ui_->otherAddress.group, 0, 3, 1, 3);

    ui_->fax = lineEdit(body, "txtFax", 20);
    ui_->dialButton = toolButton(body, "SpeedButton12", QStringLiteral("Discar"));
    ui_->email = lineEdit(body, "txtEmail", 50);
    ui_->emailButton = new QPushButton(QStringLiteral("E-mail"), body);
    ui_->emailButton->setObjectName(QStringLiteral("BEmail"));
    ui_->equipmentKind = new QComboBox(body);
    ui_->equipmentKind->setObjectName(QStringLiteral("cbEquipo"));
    ui_->equipmentKind->addItems({QStringLiteral("P.C."), QStringLiteral("KTR-730"), QStringLiteral("TESSARIN")});
    // Adding items to an empty combo box selects the first one, so the choice is cleared to avoid
    // showing "P.C." before a kind has been set.
    ui_->equipmentKind->setCurrentIndex(-1);
    grid->addWidget(new QLabel(QStringLiteral("Fax :"), body), 1, 0);
    grid->addWidget(ui_->fax, 1, 1);
    grid->addWidget(ui_->dialButton, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("E-mail :"), body), 1, 3);
    grid->addWidget(ui_->email, 1, 4);
    grid->addWidget(ui_->emailButton, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Equipo :"), body), 2, 0);
    grid->addWidget(ui_->equipmentKind, 2, 1);

    ui_->contactsGroup = new QGroupBox(QString::fromUtf8("Teléfonos de contactos"), body);
    ui_->contactsGroup->setObjectName(QStringLiteral("GroupContactos"));
    auto *cl = new QVBoxLayout(ui_->contactsGroup);
    ui_->contacts = new QTableWidget(yarvo::kContactRows, 2, ui_->contactsGroup);
    ui_->contacts->setObjectName(QStringLiteral("GTelefonos"));
    ui_->contacts->verticalHeader()->hide();
    ui_->contacts->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    cl->addWidget(ui_->contacts);
    ui_->commentsGroup = new QGroupBox(QStringLiteral("Comentarios"), body);
    ui_->commentsGroup->setObjectName(QStringLiteral("GroupComentarios"));
    auto *ml = new QVBoxLayout(ui_->commentsGroup);
    ui_->comments = new CommentMemo(ui_->commentsGroup);
    ui_->comments->setObjectName(QStringLiteral("MComentarios"));
    ml->addWidget(ui_->comments);
    grid->addWidget(ui_->contactsGroup, 3, 0, 1, 6);
    grid->addWidget(ui_->commentsGroup, 4, 0, 1, 6);
    // Contacts and comments share the spare height equally; the rows above keep the height their
    // controls need.
    grid->setRowStretch(3, 1);
    grid->setRowStretch(4, 1);

    auto guarded = [this](void (TFMain::*handler)()) {
        return [this, handler] { yarvo::ui::runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(ui_->dialButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton12Click));
    connect(ui_->emailButton, &QPushButton::clicked, this, guarded(&TFMain::BEmailClick));
}

void TFMain::buildRecordPanel() {
    ui_->recordPanel = new QWidget(this);
    ui_->recordPanel->setObjectName(QStringLiteral("Panel4"));
    // The picture belongs to the window and not to the panel, so disabling the panel greys the
    // four buttons and leaves the picture as it is.
    ui_->picture = new QLabel(this);
    ui_->picture->setObjectName(QStringLiteral("ImagePanel4"));
    ui_->picture->setAlignment(Qt::AlignCenter);
    ui_->picture->setText(QStringLiteral("Yarvo"));
    auto make = [this](const char *name, const QString &text, void (TFMain::*handler)()) {
        auto *b = new QPushButton(text, ui_->recordPanel);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this,
                [this, handler] { yarvo::ui::runGuarded([this, handler] { (this->*handler)(); }); });
        return b;
    };
    // These texts are the starting ones. The first two buttons serve two purposes each, new or
    // save and edit or cancel, so holdForSerialCall records the texts along with the visibility.
    ui_->newSaveButton = make("BNuevo", QStringLiteral("Nuevo"), &TFMain::BNuevoClick);
    ui_->editCancelButton = make("BEditar", QStringLiteral("Editar"), &TFMain::BEditarClick);
    ui_->deleteButton = make("bEliminar", QStringLiteral("Eliminar"), &TFMain::bEliminarClick);
    ui_->replicateButton = make("BOrden", QStringLiteral("Replicar"), &TFMain::BOrdenClick);
}

void TFMain::buildBottomBar() {
    // The five browse buttons share this parent, so disabling the bar blocks every move to another
    // client through them in one step.
    ui_->browseBar = new QWidget(this);
    ui_->browseBar->setObjectName(QStringLiteral("Panel10"));
    auto guarded = [this](void (TFMain::*handler)()) {
        return [this, handler] { yarvo::ui::runGuarded([this, handler] { (this->*handler)(); }); };
    };
    // The numbers in the object names do not follow the screen: from left to right they run 1, 3,
    // 5, 4, 2. The handlers carry the same numbers, so ">" goes with SpeedButton4Click.
    ui_->firstButton = toolButton(ui_->browseBar, "SpeedButton1", QStringLiteral("|<"));
    ui_->previousButton = toolButton(ui_->browseBar, "SpeedButton3", QStringLiteral("<"));
    ui_->searchButton = toolButton(ui_->browseBar, "SpeedButton5", QStringLiteral("Buscar"));
    ui_->nextButton = toolButton(ui_->browseBar, "SpeedButton4", QStringLiteral(">"));
    ui_->lastButton = toolButton(ui_->browseBar, "SpeedButton2", QStringLiteral(">|"));
    connect(ui_->firstButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton1Click));
    connect(ui_->previousButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton3Click));
    connect(ui_->searchButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton5Click));
    connect(ui_->nextButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton4Click));
    connect(ui_->lastButton, &QToolButton::clicked, this, guarded(&TFMain::SpeedButton2Click));

    // The FTP memo, progress and connection indicator stay usable while
    // editing, so they sit beside the browse bar rather than inside it.
    ui_->ftpMemo = new QPlainTextEdit(this);
    ui_->ftpMemo->setObjectName(QStringLiteral("MemoFtp"));
    ui_->ftpMemo->setReadOnly(true);
    // The operator follows collection and publication there: at least six
    // lines of sixty characters, whatever the screen.
    ui_->ftpMemo->setMinimumSize(ftpMemoMinimum(ui_->ftpMemo));
    ui_->progressGroup = new QGroupBox(QStringLiteral("Progreso"), this);
    ui_->progressGroup->setObjectName(QStringLiteral("GroupProgress"));
    auto *pl = new QVBoxLayout(ui_->progressGroup);
    ui_->progress = new QProgressBar(ui_->progressGroup);
    ui_->progress->setObjectName(QStringLiteral("ProgressBar1"));
    pl->addWidget(ui_->progress);
    ui_->connectionIndicator = new QLabel(QStringLiteral("FTP"), this);
    ui_->connectionIndicator->setObjectName(QStringLiteral("ImageConexion"));
    ui_->connectionIndicator->setAlignment(Qt::AlignCenter);
    // With this policy a right click on the label sends customContextMenuRequested instead of
    // opening a default menu. The position arrives in the label's coordinates and is mapped to the
    // screen before the menu opens.
    ui_->connectionIndicator->setContextMenuPolicy(Qt::CustomContextMenu);
    ui_->connectionIndicator->hide();
    ui_->connectionMenu = new QMenu(this);
    ui_->connectionMenu->setObjectName(QStringLiteral("PopupMenu6"));
    ui_->disconnectAction = ui_->connectionMenu->addAction(QStringLiteral("Desconectar"));
    ui_->disconnectAction->setObjectName(QStringLiteral("Desconectar1"));
    connect(ui_->disconnectAction, &QAction::triggered, this, guarded(&TFMain::Desconectar1Click));
    connect(ui_->connectionIndicator, &QLabel::customContextMenuRequested, this,
            [this](const QPoint &p) { ui_->connectionMenu->popup(ui_->connectionIndicator->mapToGlobal(p)); });
}

// ---------------------------------------------------------------- layout

void TFMain::LayoutMainForm() {
    // Places everything by hand from the current window size. At 1024 x 720 the record panel is
    // 128 wide and the pages and memo are 896 wide. If six lines need no more than 120 pixels, the
    // memo runs from 536 to 656 and the pages above it are 492 high.
    const int w = width();
    const int h = height();
    // Toolbar: six buttons of a sixth of the width each.
    ui_->toolbar->setGeometry(0, 0, w, kToolbarHeight);
    QToolButton *tools[6] = {ui_->exitButton, ui_->userButton,   ui_->optionsButton,
                             ui_->listButton, ui_->tablesButton, ui_->helpButton};
    // Whole-number division leaves up to five pixels free at the right edge: a width of 1024 gives
    // six buttons of 170 and a rest of 4.
    for (int i = 0; i < 6; ++i) tools[i]->setGeometry(i * (w / 6), 0, w / 6, kToolbarHeight);

    // Bottom bar: unit of a tenth of the width.
    const int u = w / 10;
    const int barTop = h - kBottomBarHeight;
    // Bar, progress and indicator take five, four and one tenths. At a width of 1024 the unit is
    // 102, so they start at 0, 510 and 918.
    ui_->browseBar->setGeometry(0, barTop, 5 * u, kBottomBarHeight);
    QToolButton *nav[5] = {ui_->firstButton, ui_->previousButton, ui_->searchButton, ui_->nextButton, ui_->lastButton};
    for (int i = 0; i < 5; ++i) nav[i]->setGeometry(i * u, 0, u, kBottomBarHeight);
    ui_->progressGroup->setGeometry(5 * u, barTop, 4 * u, kBottomBarHeight);
    ui_->connectionIndicator->setGeometry(9 * u, barTop, u, kBottomBarHeight);

    // Record panel on the right, its picture above it; buttons a quarter of its height each.
    const int panelWidth = std::max(100, w / 8);
    const int middleTop = kToolbarHeight;
    const int middleHeight = barTop - middleTop;
    // The FTP memo under the pages, as wide as they are: its six lines at
    // least, a sixth of the window on taller screens; the pages scroll above it.
    const int memoHeight = std::max(ui_->ftpMemo->minimumHeight(), h / 6);
    ui_->ftpMemo->setGeometry(0, barTop - memoHeight, w - panelWidth, memoHeight);
    // In a very low window the memo's minimum can exceed the space in the middle; the pages then
    // get height zero instead of a negative one.
    ui_->pages->setGeometry(0, middleTop, w - panelWidth, std::max(0, middleHeight - memoHeight));
    ui_->picture->setGeometry(w - panelWidth, middleTop, panelWidth, middleHeight / 3);
    // The height is what the picture leaves and not two thirds worked out separately, so rounding
    // cannot open a gap between the panel and the bottom bar. For 612 the picture takes 204 and
    // the panel 408, which makes each button 102 high.
    ui_->recordPanel->setGeometry(w - panelWidth, middleTop + middleHeight / 3, panelWidth,
                                  middleHeight - middleHeight / 3);
    const int ph = ui_->recordPanel->height();
    QPushButton *rec[4] = {ui_->newSaveButton, ui_->editCancelButton, ui_->deleteButton, ui_->replicateButton};
    for (int i = 0; i < 4; ++i) rec[i]->setGeometry(0, i * (ph / 4), panelWidth, ph / 4);

    // The acronym list sits under "Tarifas".
    ui_->acronymList->setGeometry(ui_->tablesButton->x(), kToolbarHeight, ui_->tablesButton->width(),
                                  std::max(120, h / 3));
    // The list overlaps the pages, so it must be on top to be seen. The button's x can serve as
    // the list's x because the toolbar starts at the window's left edge.
    ui_->acronymList->raise();
}

// Finds the header that owns the strip and places its four label and field pairs, office over
// reported on the left and denomination over modified on the right. A widget that is none of the
// three strips is ignored.
void TFMain::layoutHeaderStrip(QWidget *strip) {
    int i = 0;
    while (i < 3 && ui_->headers[i].strip != strip) ++i;
    if (i == 3) return;
    // Ten pixels stay free on each side. A strip 620 wide gives c = 100: labels start at 10 and
    // 310, fields twice as wide start at 110 and 410, and the last field ends at 610.
    const int c = (strip->width() - 20) / 6;
    // With a height of 64 a row is 28. The rows start at 2 and 34, so the second ends at 62, still
    // inside the strip.
    const int rowH = kHeaderHeight / 2 - 4;
    const Form::HeaderStrip &h = ui_->headers[i];
    QLineEdit *const f[4] = {h.office, h.reported, h.denomination, h.modified};
    const auto &l = h.labels;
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

// The event comes both when the window gains and when it loses activation; the isActiveWindow()
// test lets FormActivate run only on the gain.
void TFMain::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) yarvo::ui::runGuarded([this] { FormActivate(); });
}

// Qt sends a show event at every reappearance, so shown_ limits FormShow to the first one.
void TFMain::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!shown_) {
        shown_ = true;
        yarvo::ui::runGuarded([this] { FormShow(); });
    }
}

void TFMain::FormActivate() {
    ui_->contacts->setHorizontalHeaderLabels({QStringLiteral("Nombre"), QString::fromUtf8("Teléfono")});
    hideFixedFolderControls();
}

void TFMain::FormShow() {
    ShowSerialSpeedSelector =
        yarvo::session::hasStartupParam(QStringLiteral("+P")) || yarvo::session::hasStartupParam(QStringLiteral("+VP"));
}

// Installed on the whole application, this filter sees the events of every widget, those of other
// windows included, so each branch first checks which object the event is for. Returning true
// swallows the event; otherwise it goes on to its target.
bool TFMain::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize) {
        for (const Form::HeaderStrip &h : ui_->headers)
            if (watched == h.strip) layoutHeaderStrip(h.strip);
    } else if (watched == ui_->acronymList && event->type() == QEvent::FocusOut) {
        // The table-kind menu popping up over the list does not take it away.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) ListBox2Exit();
    } else if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Dialogs and other windows keep their keys to themselves. When the focused widget does
        // not accept a key, Qt offers it to the parents in turn, and the test on the focus widget
        // keeps those repeats away from FormKeyPress.
        if (w && w->window() == this && w == QApplication::focusWidget()) {
            const auto *ke = static_cast<QKeyEvent *>(event);
            QChar key;
            if (ke->key() == Qt::Key_Backspace)
                key = yarvo::kBackspace;
            else if (ke->key() == Qt::Key_Escape)
                key = yarvo::kEscape;
            else if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
                key = yarvo::kEnter;
            else if (!ke->text().isEmpty())
                key = ke->text().at(0);
            // Arrows, function keys and bare modifiers have no text, so key stays null and they go
            // straight to the widget.
            if (!key.isNull()) {
                bool discard = false;
                FormKeyPress(watched, key, discard);
                if (discard) return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- what others ask

QString TFMain::currentOffice() const { return ui_->officeField()->text(); }

// Reads the office from the equipment page's own header, which is a separate field from the one on
// the general page.
QString TFMain::equipmentOffice() const { return ui_->headers[2].office->text(); }

// Limpiar and mostrar are not handed the record, so it is stored in CurrentClient before they run.
void TFMain::showClient(const yarvo::ClientRecord &record) {
    CurrentClient = record;
    Limpiar();
    mostrar();
}

void TFMain::showClientInFolder(const QString &folder) { showClient(yarvo::readClientRecord(folder)); }

// Shows the client already held once more, without storing a record or calling Limpiar first.
void TFMain::refreshClient() { mostrar(); }

void TFMain::refreshAcronyms() { ver_acronimo(); }

void TFMain::hideAcronymList() { ui_->acronymList->hide(); }

// Gives the interval in milliseconds whether or not the timer is running, so it does not tell if
// collection is on.
int TFMain::collectionInterval() const { return ui_->collectionTimer->interval(); }

// Switches the timer without touching its interval. Switching on a timer that is already running
// begins its period again.
void TFMain::setCollectionTimerRunning(bool on) {
    if (on)
        ui_->collectionTimer->start();
    else
        ui_->collectionTimer->stop();
}

void TFMain::dropOneOffCollection() {
    // Stopping comes first, so the new interval is merely stored. Unlike ArmCollectionTimer, this
    // leaves the timer off; a later setCollectionTimerRunning(true) then uses the regular period.
    ui_->collectionTimer->stop();
    // Without a period the interval stays at one second and the timer off:
    // the run under way does not switch it on again.
    if (const auto ms = yarvo::collectionIntervalMs(yarvo::collectionOptions())) ui_->collectionTimer->setInterval(*ms);
}

// Collects the request from the settings page as it stands at the time of the call and not from
// CurrentClient. The page must already exist, as its pointer is used without a test.
yarvo::ReplicationRequest TFMain::replicationRequest() const {
    yarvo::ReplicationRequest r;
    const SettingsPage *page = ui_->settingsPage;
    r.page = page->pageValues();
    r.acronym = page->acronym();
    r.tableKindIndex = page->tableKindIndex();
    r.connection = page->connectionKind();
    r.today = page->today();
    return r;
}

// ---------------------------------------------------------------- a serial call's hold

struct TFMain::HeldState {
    // Taken from the office field alone, which stands for the edit mode of all the client fields.
    bool clientFieldsReadOnly = true;
    EditState editState = EditState::Browsing;
    // The pointers are guarded because a widget may be destroyed during the call; its pointer then
    // turns null and the release skips it.
    std::vector<std::pair<QPointer<QWidget>, bool>> enabled;
    // Holds isHidden(), the button's own setting. Its visibility on screen would also depend on
    // whether the panel or the window is showing.
    std::vector<std::pair<QPointer<QPushButton>, bool>> hidden;
    std::vector<std::pair<QPointer<QPushButton>, QString>> buttonTexts;
    // Tabs are remembered by position, so none may be added, removed or moved between hold and
    // release.
    std::vector<std::pair<int, bool>> tabs;
};

// Takes a snapshot of the edit mode, buttons and tabs, then disables the browse bar. Every hold
// needs its release before the next one: a second hold would replace the snapshot with one in
// which the bar is already disabled.
void TFMain::holdForSerialCall() {
    auto s = std::make_unique<HeldState>();
    s->clientFieldsReadOnly = ui_->officeField()->isReadOnly();
    s->editState = editState_;
    for (QWidget *w : std::initializer_list<QWidget *>{ui_->recordPanel, ui_->browseBar, ui_->toolbar, ui_->userButton,
                                                       ui_->exitButton, ui_->optionsButton, ui_->listButton,
                                                       ui_->helpButton, ui_->tablesButton, ui_->equipmentKind})
        s->enabled.emplace_back(w, w->isEnabled());
    for (QPushButton *b : {ui_->newSaveButton, ui_->editCancelButton, ui_->deleteButton, ui_->replicateButton}) {
        s->hidden.emplace_back(b, b->isHidden());
        s->buttonTexts.emplace_back(b, b->text());
    }
    for (int i = 0; i < ui_->pages->count(); ++i) s->tabs.emplace_back(i, ui_->pages->isTabVisible(i));
    held_ = std::move(s);
    // The call works on the client shown: it must not change under the call.
    ui_->browseBar->setEnabled(false);
}

// Puts back what holdForSerialCall recorded. Without a hold it does nothing, so it can be called
// at the end of a call whether or not one was taken.
void TFMain::releaseAfterSerialCall() {
    if (!held_) return;
    // Moving the snapshot out first empties held_, so a further release reached from the calls
    // below returns at once.
    const std::unique_ptr<HeldState> s = std::move(held_);
    // First the edit mode as a whole, then each control exactly as it was.
    SetClientFieldsReadOnly(s->clientFieldsReadOnly);
    for (const auto &[index, visible] : s->tabs) ui_->pages->setTabVisible(index, visible);
    for (const auto &[b, hidden] : s->hidden)
        if (b) b->setHidden(hidden);
    for (const auto &[b, text] : s->buttonTexts)
        if (b) b->setText(text);
    // The browse bar is in this list too, so it comes back enabled only if it was enabled before
    // the hold.
    for (const auto &[w, on] : s->enabled)
        if (w) w->setEnabled(on);
    setEditState(s->editState);
}

// Shows or hides the general tab, the settings tab and the use of the record panel together,
// leaving the equipment tab as it is. With shown true and the equipment tab visible, the general
// tab appears but the settings tab stays hidden; with shown false both are hidden.
void TFMain::setOtherPagesShown(bool shown) {
    QTabWidget *pages = ui_->pages;
    pages->setTabVisible(pages->indexOf(ui_->generalPage), shown);
    const bool equipmentShown = pages->isTabVisible(pages->indexOf(ui_->equipmentTab));
    pages->setTabVisible(pages->indexOf(ui_->settingsTab), shown && !equipmentShown);
    ui_->recordPanel->setEnabled(shown);
}

// Saves the current client by going through the same handlers as the operator. The fields are
// filled again first, then BEditarClick has to come before BNuevoClick, because the button behind
// BNuevoClick serves both for a new client and for saving the one being edited.
void TFMain::resaveClient() {
    Limpiar();
    mostrar();
    BEditarClick();
    BNuevoClick();
}
