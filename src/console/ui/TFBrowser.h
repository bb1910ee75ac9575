#pragma once
// The help window: the help page beside the program, opened at an anchor
// two seconds after the window is shown.
#include <QDialog>
#include <QPointer>
#include <memory>

class TFMain;

class TFBrowser : public QDialog {
    Q_OBJECT
public:
    explicit TFBrowser(QWidget *parent = nullptr);
    ~TFBrowser() override;

    // The main window whose BrowserUrl the window opens, and which it puts
    // behind itself (TFMain::setHelpWindow sets it).
    void setMainWindow(TFMain *main);
    TFMain *mainWindow() const;
    // The page to open: the main window's BrowserUrl, or the address given
    // here when there is no main window (the rate-table editor's help).
    QString currentUrl() const;
    void setFallbackUrl(const QString &url) { fallbackUrl_ = url; }
    // Help page ProgramFolder + "Help/castellano.htm", with "#" + anchor when given.
    static QString helpPage(const QString &anchor = {});

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void FormShow();
    void Timer1Timer();
    void FormClose();

    QPointer<TFMain> main_;
    QString fallbackUrl_;
};
