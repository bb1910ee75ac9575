#pragma once
// The rate filter window: nine columns of rate codes, one per call type,
// loaded from and saved to ".trl" files; the last load classifies TRF calls.
#include <QWidget>

#include "traffic/RateFilter.h"

class QPushButton;
class QTableWidget;

class TFFiltroTrafico1 : public QWidget {
    Q_OBJECT
public:
    explicit TFFiltroTrafico1(QWidget *parent = nullptr);
    ~TFFiltroTrafico1() override;

    // The lists of the last load; replaced as a whole by every load.
    yarvo::RateFilterLists lists;

    void FormCreate();
    void LoadRateFilter(const QString &path);
    void btnLeerClick();
    void btnGuardarClick();

    // Grid cell at grid row (0 = titles) and column (0 = "Tarifa").
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    int rowCount() const;  // header row included

    QTableWidget *GTarifas;
    QPushButton *btnLeer, *btnGuardar;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setRowCount(int rows);
    void showFilter(const yarvo::RateFilter &f);
};
