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
#include "core/ui/TFConfiguracion.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/TrafficReportRun.h"
#include "traffic/ui/LogListing.h"
#include "traffic/ui/PeriodPickers.h"
#include "traffic/ui/TrafficWindows.h"

using namespace yarvo;

TFLog *FLog = nullptr;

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
        if (ok1 && ok2 && ok3 && date.isValid()) return date;
    }
    throw YarvoError(QStringLiteral("'%1' no es una fecha valida").arg(text));
}

QTime iniTime(const QString &text) {
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid()) throw YarvoError(QStringLiteral("'%1' no es una hora valida").arg(text));
    return t;
}

}  // namespace

TFLog::TFLog(QWidget *parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName("FLog");
    setWindowTitle(QStringLiteral("Log"));
    resize(531, 213);
    auto *desde = new QGroupBox(QStringLiteral("Desde"), this);
    auto *hasta = new QGroupBox(QStringLiteral("Hasta"), this);
    const traffic::ui::PeriodPickers period =
        traffic::ui::makePeriodPickers(desde, hasta, QDate(2003, 1, 1), QTime(12, 0, 1), QDate(2003, 1, 1),
                                       QTime(23, 59, 59));
    DIni = period.dIni;
    TIni = period.tIni;
    DFin = period.dFin;
    TFin = period.tFin;
    sbCliente = toggle("sbCliente", QStringLiteral("C=Cliente"), this);
    sbTablas = toggle("sbTablas", QStringLiteral("T=Tablas"), this);
    sbListado = toggle("sbListado", QStringLiteral("L=Listado"), this);
    sbSistema = toggle("sbSistema", QStringLiteral("S=Sistema"), this);
    sbConfig = toggle("sbConfig", QStringLiteral("M=Cliente[Conf.]"), this);
    sbTxt = toggle("sbTxt", QStringLiteral("Txt"), this);
    sbExcel = toggle("sbExcel", QStringLiteral("Excel"), this);
    sbTxt->setChecked(true);
    // One group with exactly one output kind down: with neither, "Listar" would
    // have no file to give the operator.
    auto *output = new QButtonGroup(this);
    output->setExclusive(true);
    output->addButton(sbTxt);
    output->addButton(sbExcel);
    txtCliente = new QLineEdit(this);
    txtCliente->setObjectName("txtCliente");
    txtCliente->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), txtCliente));
    txtUsuario = new QLineEdit(this);
    txtUsuario->setObjectName("txtUsuario");
    txtDescripcion = new QLineEdit(this);
    txtDescripcion->setObjectName("txtDescripcion");
    sbListar = new QPushButton(QStringLiteral("Listar"), this);
    sbListar->setObjectName("sbListar");

    auto *g = new QGridLayout(this);
    g->addWidget(desde, 0, 0, 1, 2);
    g->addWidget(hasta, 0, 2, 1, 2);
    auto *kinds = new QHBoxLayout;
    for (QToolButton *b : {sbCliente, sbTablas, sbListado, sbSistema, sbConfig}) kinds->addWidget(b);
    kinds->addSpacing(12);
    kinds->addWidget(sbTxt);
    kinds->addWidget(sbExcel);
    g->addLayout(kinds, 1, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("Cliente"), this), 2, 0);
    g->addWidget(txtCliente, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Usuario"), this), 2, 2);
    g->addWidget(txtUsuario, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("Descripción"), this), 3, 0);
    g->addWidget(txtDescripcion, 3, 1, 1, 2);
    g->addWidget(sbListar, 3, 3);
    connect(sbListar, &QPushButton::clicked, this, [this] { yarvo::ui::runGuarded([this] { sbListarClick(); }); });
}

TFLog::~TFLog() {
    if (FLog == this) FLog = nullptr;
}

void TFLog::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

void TFLog::closeEvent(QCloseEvent *e) {
    FormClose();
    QWidget::closeEvent(e);
}

void TFLog::FormShow() {
    if (FConfiguracion && FConfiguracion->isVisible()) FConfiguracion->close();
    if (QWidget *main = yarvo::ui::currentMainWindow()) {
        yarvo::ui::keepAbove(this, main);  // the disabled main window never comes over it
        main->setEnabled(false);
        main->lower();
    }
    yarvo::ui::runGuarded([this] { readSettings(); });
    txtCliente->clear();
    txtUsuario->clear();
    txtDescripcion->clear();
}

void TFLog::readSettings() {
    const QString path = traffic::ui::configIniFile();
    const IniFile ini = QFileInfo::exists(path) ? IniFile(path) : IniFile();
    sbCliente->setChecked(ini.boolValue("Botones", "sbCliente", false));
    sbTablas->setChecked(ini.boolValue("Botones", "SbTablas", false));
    sbListado->setChecked(ini.boolValue("Botones", "SbListado", false));
    sbSistema->setChecked(ini.boolValue("Botones", "SbSistema", false));
    sbConfig->setChecked(ini.boolValue("Botones", "SbConfig", false));
    const bool txt = ini.boolValue("Botones", "SbTxt1", true), excel = ini.boolValue("Botones", "SbExcel1", false);
    // Exactly one down: "Excel" only when it alone was kept down.
    (excel && !txt ? sbExcel : sbTxt)->setChecked(true);
    DIni->setDate(iniDate(ini.value("Periodo", "DIni1", QStringLiteral("01/01/03"))));
    DFin->setDate(iniDate(ini.value("Periodo", "DFini1", QStringLiteral("01/01/03"))));
    TIni->setTime(iniTime(ini.value("Periodo", "TIni1", QStringLiteral("12:00:01"))));
    TFin->setTime(iniTime(ini.value("Periodo", "TFini1", QStringLiteral("23:59:59"))));
}

void TFLog::FormClose() {
    if (QWidget *main = yarvo::ui::currentMainWindow()) main->setEnabled(true);
}

void TFLog::sbListarClick() {
    const QString log = session::dataPath(kLogFile);
    if (!QFileInfo(log).isFile()) return;
    const bool txt = sbTxt->isChecked(), excel = sbExcel->isChecked();
    const QString filter = excel ? QStringLiteral("*.xls (*.xls);;*.* (*)") : QStringLiteral("*.txt (*.txt);;*.* (*)");
    const QString ext = excel ? QStringLiteral(".xls") : QStringLiteral(".txt");
    const QString chosen = yarvo::ui::saveFileName(QStringLiteral("Listar"), QString(), filter, saveName_ + ext, this);
    if (chosen.isEmpty()) return;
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

    IniFile ini(traffic::ui::configIniFile());
    ini.setBool("Botones", "sbCliente", sbCliente->isChecked());
    ini.setBool("Botones", "SbTablas", sbTablas->isChecked());
    ini.setBool("Botones", "SbListado", sbListado->isChecked());
    ini.setBool("Botones", "SbSistema", sbSistema->isChecked());
    ini.setBool("Botones", "SbConfig", sbConfig->isChecked());
    ini.setBool("Botones", "SbTxt1", txt);
    ini.setBool("Botones", "SbExcel1", excel);
    ini.setValue("Periodo", "DIni1", DIni->date().toString(QStringLiteral("dd/MM/yy")));
    ini.setValue("Periodo", "DFini1", DFin->date().toString(QStringLiteral("dd/MM/yy")));
    ini.setValue("Periodo", "TIni1", TIni->time().toString(QStringLiteral("HH:mm:ss")));
    ini.setValue("Periodo", "TFini1", TFin->time().toString(QStringLiteral("HH:mm:ss")));
    ini.save();

    traffic::LogFilter f;
    f.startDate = DIni->date().toString(QStringLiteral("yyyyMMdd"));
    f.endDate = DFin->date().toString(QStringLiteral("yyyyMMdd"));
    f.startTime = TIni->time().toString(QStringLiteral("HHmmss"));
    f.endTime = TFin->time().toString(QStringLiteral("HHmmss"));
    txtUsuario->setText(txtUsuario->text().remove(' '));
    f.user = txtUsuario->text();
    if (!f.user.isEmpty()) txtUsuario->setText(traffic::paddedLogUser(f.user));
    f.client = txtCliente->text();
    f.text = txtDescripcion->text();
    const std::pair<QToolButton *, char> kinds[] = {
        {sbSistema, 'S'}, {sbCliente, 'C'}, {sbTablas, 'T'}, {sbListado, 'L'}, {sbConfig, 'M'}};
    for (const auto &[button, letter] : kinds)
        if (button->isChecked()) f.kinds += QLatin1Char(letter);

    QStringList lines{traffic::logListingHeader()};
    for (const LogEntry &e : readLogEntries(log))
        if (traffic::logEntryListed(e, f)) lines << traffic::logListingLine(e);
    const QString prog = withTrailingSlash(programFolder());
    writeTextLinesAtomic(prog + QStringLiteral("temp3.txt"), lines);

    QString source = prog + QStringLiteral("temp3.txt");
    if (excel) {
        TextToXls(traffic::ui::programSheetWriter(), QStringLiteral("\t"));
        source = prog + QStringLiteral("temp.xls");
    }
    replaceTargetWith(source, target);
    traffic::ui::openReport(target, this);
}
