#pragma once
// Splash window shown for two seconds after each login.
#include <QTimer>
#include <QWidget>

class QLabel;

class TFSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFSplash(QWidget *parent = nullptr);
    QTimer *Timer1;
public slots:
    void Timer1Timer();
private:
    QLabel *picture_;
};

extern TFSplash *FSplash;
