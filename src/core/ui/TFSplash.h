#pragma once
// Splash window shown for two seconds after each login.
#include <QWidget>
#include <memory>

class TFSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFSplash(QWidget *parent = nullptr);
    ~TFSplash() override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void Timer1Timer();
};
