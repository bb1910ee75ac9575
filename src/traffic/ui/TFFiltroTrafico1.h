#pragma once
// The rate filter window: nine columns of rate codes, one per call type,
// loaded from and saved to ".trl" files; the last load classifies TRF calls.
#include <QWidget>
#include <memory>

#include "traffic/RateFilter.h"

class TFFiltroTrafico1 : public QWidget {
    Q_OBJECT
public:
    explicit TFFiltroTrafico1(QWidget *parent = nullptr);
    ~TFFiltroTrafico1() override;

    // Loads the current filter, when there is one.
    void FormCreate();

    // The lists of the last load; replaced as a whole by every load.
    const yarvo::RateFilterLists &lists() const { return lists_; }

    // Grid cell at grid row (0 = titles) and column (0 = "Tarifa").
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    int rowCount() const;  // header row included

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void LoadRateFilter(const QString &path);
    void btnLeerClick();
    void btnGuardarClick();
    void setRowCount(int rows);
    void showFilter(const yarvo::RateFilter &f);

    yarvo::RateFilterLists lists_;
};
