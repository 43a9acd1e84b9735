// CustomParasWidget: the page of the user's custom parameter list, with its two default sets,
// the buttons that fill them into the new values, and import and export of the list; its context
// action removes the parameter of the current row from the list. Page 3 of the main window.
//
// MySortFilterProxyModel, the page's filter: keeps a row when the filter expression is found
// anywhere in the row's index text followed by its subindex text ("0x6040" and "0x0" give
// "0x60400x0"). Without an expression every row is kept.
//
// Threads: GUI thread.
#pragma once

#include <QSortFilterProxyModel>

#include "paramspage.h"

class MySortFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit MySortFilterProxyModel(QObject* parent = nullptr);
    ~MySortFilterProxyModel() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

class CustomParasWidget : public ParamsPage {
    Q_OBJECT
public:
    explicit CustomParasWidget(QWidget* parent = nullptr);
    ~CustomParasWidget() override;

public slots:
    void on_btnParas1_clicked();
    void on_btnParas2_clicked();
    // The filter rebuilt from the custom list: one alternative per listed key, and one that
    // matches no row, so an empty list shows no rows.
    void updateCustomParas();
    void on_btnImport_clicked();
    void on_btnExport_clicked();

protected:
    void act(const DictIndex& key) override;
};
