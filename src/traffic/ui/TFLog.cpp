/*
 * Lists the activity-log entries that match the window's filter, as a text file or a worksheet.
 * Showing the window disables the main window and fills the controls from the settings file;
 * closing it enables the main window again. "Listar" first settles the target with the operator,
 * then saves the settings, writes the matching entries to a scratch file, converts that for a
 * worksheet, and finally replaces the target and opens it. Kinds, output and period are kept in
 * the settings file, while office, user and text start empty at each show.
 */
#include "traffic/ui/TFLog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QToolButton>

#include "core/ActivityLog.h"
#include "core/Session.h"
#include "core/ui/MainWindowLink.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/TrafficReportJob.h"
#include "traffic/TrafficReportRun.h"
#include "traffic/ui/LogListing.h"
#include "traffic/ui/PeriodPickers.h"
#include "traffic/ui/TrafficWindows.h"

using namespace yarvo;

// The window's controls. Each objectName is the name the program's design
// gives the control (tests find controls by it); the member names say what
// each control is.
struct TFLog::Form {
    QDateEdit *startDate = nullptr, *endDate = nullptr;  // "DIni", "DFin"
    QTimeEdit *startTime = nullptr, *endTime = nullptr;  // "TIni", "TFin"
    // The kinds of entry listed, by their letter.
    QToolButton *clientKind = nullptr;          // "sbCliente": C
    QToolButton *tablesKind = nullptr;          // "sbTablas": T
    QToolButton *listingKind = nullptr;         // "sbListado": L
    QToolButton *systemKind = nullptr;          // "sbSistema": S
    QToolButton *clientSettingsKind = nullptr;  // "sbConfig": M
    QToolButton *textOutput = nullptr;          // "sbTxt": a text file
    QToolButton *sheetOutput = nullptr;         // "sbExcel": a worksheet
    QLineEdit *officeEdit = nullptr;            // "txtCliente": the client's office
    QLineEdit *userEdit = nullptr;              // "txtUsuario"
    QLineEdit *textEdit = nullptr;              // "txtDescripcion": text the entry holds
    QPushButton *listButton = nullptr;          // "sbListar": "Listar"
};

namespace {

QToolButton *toggle(const QString &name, const QString &caption, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setCheckable(true);
    return b;
}

// Dates are kept as day/month/two-digit year, times as hours:minutes:seconds.
QDate iniDate(const QString &text) {
    const QStringList p = text.trimmed().split('/');
    if (p.size() == 3) {
        bool ok1 = false, ok2 = false, ok3 = false;
        const int d = p[0].toInt(&ok1), m = p[1].toInt(&ok2);
        int y = p[2].toInt(&ok3);
        if (y < 100) y += 2000;
        const QDate date(y, m, d);
        // The flags matter besides isValid(): a year that is no number converts to 0 and then to
        // 2000, which would pass as a real date.
        if (ok1 && ok2 && ok3 && date.isValid()) return date;
    }
    throw YarvoError(QStringLiteral("'%1' no es una fecha valida").arg(text));
}

// Empty or malformed text gives an invalid QTime and so throws, as iniDate does for dates.
QTime iniTime(const QString &text) {
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid()) throw YarvoError(QStringLiteral("'%1' no es una hora valida").arg(text));
    return t;
}

}  // namespace

TFLog::TFLog(QWidget *parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Form>()) {
    setObjectName("FLog");
    setWindowTitle(QStringLiteral("Log"));
    resize(531, 213);
    auto *desde = new QGroupBox(QStringLiteral("Desde"), this);
    auto *hasta = new QGroupBox(QStringLiteral("Hasta"), this);
    // These values hold only until the window is shown, when readSettings puts the saved period in
    // their place.
    const traffic::ui::PeriodPickers period =
        traffic::ui::makePeriodPickers(desde, hasta, QDate(2003, 1, 1), QTime(12, 0, 1), QDate(2003, 1, 1),
                                       QTime(23, 59, 59));
    ui_->startDate = period.dIni;
    ui_->startTime = period.tIni;
    ui_->endDate = period.dFin;
    ui_->endTime = period.tFin;
    ui_->clientKind = toggle("sbCliente", QStringLiteral("C=Cliente"), this);
    ui_->tablesKind = toggle("sbTablas", QStringLiteral("T=Tablas"), this);
    ui_->listingKind = toggle("sbListado", QStringLiteral("L=Listado"), this);
    ui_->systemKind = toggle("sbSistema", QStringLiteral("S=Sistema"), this);
    ui_->clientSettingsKind = toggle("sbConfig", QStringLiteral("M=Cliente[Conf.]"), this);
    ui_->textOutput = toggle("sbTxt", QStringLiteral("Txt"), this);
    ui_->sheetOutput = toggle("sbExcel", QStringLiteral("Excel"), this);
    ui_->textOutput->setChecked(true);
    // One group with exactly one output kind down: with neither, "Listar" would
    // have no file to give the operator.
    auto *output = new QButtonGroup(this);
    output->setExclusive(true);
    output->addButton(ui_->textOutput);
    output->addButton(ui_->sheetOutput);
    ui_->officeEdit = new QLineEdit(this);
    ui_->officeEdit->setObjectName("txtCliente");
    // One to three digits can be typed too, but logEntryListed compares the office only when there
    // are four, so "12" lists every client.
    ui_->officeEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), ui_->officeEdit));
    ui_->userEdit = new QLineEdit(this);
    ui_->userEdit->setObjectName("txtUsuario");
    ui_->textEdit = new QLineEdit(this);
    ui_->textEdit->setObjectName("txtDescripcion");
    ui_->listButton = new QPushButton(QStringLiteral("Listar"), this);
    ui_->listButton->setObjectName("sbListar");

    auto *g = new QGridLayout(this);
    g->addWidget(desde, 0, 0, 1, 2);
    g->addWidget(hasta, 0, 2, 1, 2);
    auto *kinds = new QHBoxLayout;
    for (QToolButton *b :
         {ui_->clientKind, ui_->tablesKind, ui_->listingKind, ui_->systemKind, ui_->clientSettingsKind})
        kinds->addWidget(b);
    kinds->addSpacing(12);
    kinds->addWidget(ui_->textOutput);
    kinds->addWidget(ui_->sheetOutput);
    g->addLayout(kinds, 1, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("Cliente"), this), 2, 0);
    g->addWidget(ui_->officeEdit, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Usuario"), this), 2, 2);
    g->addWidget(ui_->userEdit, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("Descripción"), this), 3, 0);
    g->addWidget(ui_->textEdit, 3, 1, 1, 2);
    g->addWidget(ui_->listButton, 3, 3);
    connect(ui_->listButton, &QPushButton::clicked, this,
            [this] { yarvo::ui::runGuarded([this] { sbListarClick(); }); });
}

// Form is an incomplete type in the header, so its deletion has to be compiled here.
TFLog::~TFLog() = default;

void TFLog::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Running FormShow then would reload the settings and wipe the filter texts the
    // operator has typed.
    if (!e->spontaneous()) FormShow();
}

void TFLog::closeEvent(QCloseEvent *e) {
    FormClose();
    QWidget::closeEvent(e);
}

void TFLog::FormShow() {
    if (options_ && options_->isVisible()) options_->close();
    // With no link, or no main window behind it, the window opens on its own and there is nothing
    // to disable.
    if (QWidget *main = (link_ ? link_->current() : nullptr)) {
        yarvo::ui::keepAbove(this, main);  // the disabled main window never comes over it
        main->setEnabled(false);
        main->lower();
    }
    // readSettings throws YarvoError for a bad date or time, so it runs inside runGuarded, like
    // the "Listar" click.
    yarvo::ui::runGuarded([this] { readSettings(); });
    ui_->officeEdit->clear();
    ui_->userEdit->clear();
    ui_->textEdit->clear();
}

void TFLog::readSettings() {
    const QString path = traffic::ui::configIniFile();
    // A missing file is read as an empty IniFile, so the defaults below apply: no kind down, text
    // output, and 1 January 2003 from 12:00:01 to 23:59:59.
    const IniFile ini = QFileInfo::exists(path) ? IniFile(path) : IniFile();
    ui_->clientKind->setChecked(ini.boolValue("Botones", "sbCliente", false));
    ui_->tablesKind->setChecked(ini.boolValue("Botones", "SbTablas", false));
    ui_->listingKind->setChecked(ini.boolValue("Botones", "SbListado", false));
    ui_->systemKind->setChecked(ini.boolValue("Botones", "SbSistema", false));
    ui_->clientSettingsKind->setChecked(ini.boolValue("Botones", "SbConfig", false));
    // A missing SbTxt1 counts as down, so a file that holds only SbExcel1 still gives text output.
    // Pressing one button is enough, since the exclusive group releases the other.
    const bool txt = ini.boolValue("Botones", "SbTxt1", true), excel = ini.boolValue("Botones", "SbExcel1", false);
    // Exactly one down: "Excel" only when it alone was kept down.
    (excel && !txt ? ui_->sheetOutput : ui_->textOutput)->setChecked(true);
    // The buttons are set before the period is read, so a bad date ends this method with kinds and
    // output already in place.
    ui_->startDate->setDate(iniDate(ini.value("Periodo", "DIni1", QStringLiteral("01/01/03"))));
    ui_->endDate->setDate(iniDate(ini.value("Periodo", "DFini1", QStringLiteral("01/01/03"))));
    ui_->startTime->setTime(iniTime(ini.value("Periodo", "TIni1", QStringLiteral("12:00:01"))));
    ui_->endTime->setTime(iniTime(ini.value("Periodo", "TFini1", QStringLiteral("23:59:59"))));
}

// Undoes the setEnabled(false) of FormShow; without it the main window would stay disabled once
// this one is gone.
void TFLog::FormClose() {
    if (QWidget *main = (link_ ? link_->current() : nullptr)) main->setEnabled(true);
}

// Whatever can stop the listing comes first, so a cancelled dialog, a blocked target or a "no" to
// replacing leaves the saved settings as they were.
void TFLog::sbListarClick() {
    const QString log = session::dataPath(kLogFile);
    // Without a log file the click does nothing.
    if (!QFileInfo(log).isFile()) return;
    // A report run writes the same scratch files.
    if (TrafficReportJob::anyRunning()) return yarvo::ui::showMessage(kReportUnderWay, this);
    const bool txt = ui_->textOutput->isChecked(), excel = ui_->sheetOutput->isChecked();
    const QString filter = excel ? QStringLiteral("*.xls (*.xls);;*.* (*)") : QStringLiteral("*.txt (*.txt);;*.* (*)");
    const QString ext = excel ? QStringLiteral(".xls") : QStringLiteral(".txt");
    const QString chosen = yarvo::ui::saveFileName(QStringLiteral("Listar"), QString(), filter, saveName_ + ext, this);
    if (chosen.isEmpty()) return;
    // Only the last suffix goes: "marzo.2004.txt" is remembered as "marzo.2004", and the next
    // dialog adds the extension of the output then chosen, giving "marzo.2004.xls" for a
    // worksheet.
    saveName_ = QFileInfo(chosen).completeBaseName();
    const QString target = reportTargetName(chosen, excel ? ReportOutput::Xls : ReportOutput::Txt);
    // Nothing is deleted beforehand: the finished listing replaces the target.
    const QString denied = targetBlockedMessage(target);
    if (!denied.isEmpty()) {
        yarvo::ui::showMessage(denied, this);
        return;
    }
    const QString question = targetReplaceQuestion(chosen, target);
    if (!question.isEmpty() && !yarvo::ui::askYesNo(question, this)) return;

    // Sections and keys must stay the ones readSettings asks for. Saving before the log is read
    // keeps the choices even when the listing then fails.
    IniFile ini(traffic::ui::configIniFile());
    ini.setBool("Botones", "sbCliente", ui_->clientKind->isChecked());
    ini.setBool("Botones", "SbTablas", ui_->tablesKind->isChecked());
    ini.setBool("Botones", "SbListado", ui_->listingKind->isChecked());
    ini.setBool("Botones", "SbSistema", ui_->systemKind->isChecked());
    ini.setBool("Botones", "SbConfig", ui_->clientSettingsKind->isChecked());
    ini.setBool("Botones", "SbTxt1", txt);
    ini.setBool("Botones", "SbExcel1", excel);
    // The two-digit year is the form iniDate expands again: 2024 is saved as "24" and read back as
    // 2024.
    ini.setValue("Periodo", "DIni1", ui_->startDate->date().toString(QStringLiteral("dd/MM/yy")));
    ini.setValue("Periodo", "DFini1", ui_->endDate->date().toString(QStringLiteral("dd/MM/yy")));
    ini.setValue("Periodo", "TIni1", ui_->startTime->time().toString(QStringLiteral("HH:mm:ss")));
    ini.setValue("Periodo", "TFini1", ui_->endTime->time().toString(QStringLiteral("HH:mm:ss")));
    ini.save();

    traffic::LogFilter f;
    // Same digit layout as the keys logEntryListed builds from each entry, which it compares as
    // strings; another format here would break the period test.
    f.startDate = ui_->startDate->date().toString(QStringLiteral("yyyyMMdd"));
    f.endDate = ui_->endDate->date().toString(QStringLiteral("yyyyMMdd"));
    f.startTime = ui_->startTime->time().toString(QStringLiteral("HHmmss"));
    f.endTime = ui_->endTime->time().toString(QStringLiteral("HHmmss"));
    // An earlier click may have left the name padded in this field, so the blanks come out first.
    // "ANA" goes into the filter bare and is shown followed by 17 blanks, as it is compared.
    ui_->userEdit->setText(ui_->userEdit->text().remove(' '));
    f.user = ui_->userEdit->text();
    if (!f.user.isEmpty()) ui_->userEdit->setText(traffic::paddedLogUser(f.user));
    f.client = ui_->officeEdit->text();
    f.text = ui_->textEdit->text();
    // With "S=Sistema" and "L=Listado" down, f.kinds is "SL"; the order has no effect, as it is
    // only searched. With no kind down it stays empty, no entry passes, and the listing holds just
    // its titles.
    const std::pair<QToolButton *, char> kinds[] = {{ui_->systemKind, 'S'},
                                                    {ui_->clientKind, 'C'},
                                                    {ui_->tablesKind, 'T'},
                                                    {ui_->listingKind, 'L'},
                                                    {ui_->clientSettingsKind, 'M'}};
    for (const auto &[button, letter] : kinds)
        if (button->isChecked()) f.kinds += QLatin1Char(letter);

    QStringList lines{traffic::logListingHeader()};
    for (const LogEntry &e : readLogEntries(log))
        if (traffic::logEntryListed(e, f)) lines << traffic::logListingLine(e);
    const QString prog = withTrailingSlash(programFolder());
    writeTextLinesAtomic(prog + QStringLiteral("temp3.txt"), lines);

    QString source = prog + QStringLiteral("temp3.txt");
    if (excel) {
        // The separator has to be the TAB that logListingHeader and logListingLine put between
        // fields. The worksheet is then picked up as temp.xls in the program folder.
        TextToXls(traffic::ui::programSheetWriter(), QStringLiteral("\t"));
        source = prog + QStringLiteral("temp.xls");
    }
    // Comes last, once the listing is complete, so an exception while reading, writing or
    // converting leaves an existing target as it was and opens nothing.
    replaceTargetWith(source, target);
    traffic::ui::openReport(target, this);
}
