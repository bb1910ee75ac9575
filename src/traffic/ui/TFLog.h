#pragma once
// The activity-log viewer: the entries of Log.dat in a period that pass the
// chosen kinds, client, user and text, as a text file or a worksheet.
#include <QPointer>
#include <QWidget>
#include <memory>

namespace yarvo::ui {
class MainWindowLink;
}

class TFLog : public QWidget {
    Q_OBJECT
public:
    explicit TFLog(QWidget *parent = nullptr);
    ~TFLog() override;

    // The link to the current main window, disabled while this window shows.
    void setMainWindowLink(const yarvo::ui::MainWindowLink *link) { link_ = link; }

    // The options window, closed when this window opens over it.
    void setOptionsWindow(QWidget *options) { options_ = options; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void FormShow();
    void FormClose();
    void sbListarClick();
    void readSettings();
    QString saveName_ = QStringLiteral("List");
    QPointer<QWidget> options_;
    const yarvo::ui::MainWindowLink *link_ = nullptr;
};
