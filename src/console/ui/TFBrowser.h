#pragma once
// The help window: the help page beside the program, opened at an anchor
// two seconds after the window is shown.
#include <QDialog>
#include <memory>

class TFBrowser : public QDialog {
    Q_OBJECT
public:
    explicit TFBrowser(QWidget *parent = nullptr);
    ~TFBrowser() override;

    // The page to open: the main window's BrowserUrl, or the address given
    // here when there is no main window (the rate-table editor's help).
    static QString currentUrl();
    static void setFallbackUrl(const QString &url);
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
};

extern TFBrowser *FBrowser;
// The help window, created on first use when start-up did not create it.
TFBrowser *helpWindow();
