// ParamsView: the table view of the parameter pages. setParamsModel shows a model with the
// parameter model's columns: fixed widths for index, subindex, name and description, the current
// and new values sharing what is left, the parameter delegate on every cell, and editing from
// the first touch (which cells can be edited is the model's affair).
//
// Threads: GUI thread.
#pragma once

#include <QTableView>

class ParamsView : public QTableView {
    Q_OBJECT
public:
    explicit ParamsView(QWidget* parent = nullptr);
    ~ParamsView() override;

    void setParamsModel(QAbstractItemModel* model);
};
