// ParamsPage: what the three parameter pages share - their form, the buttons that read every
// parameter, write the changed ones and store the joint's parameters, and a context menu on the
// table whose one action the page decides (add to or remove from the custom list). The pages show
// the one ParamsModel, directly or through a filter proxy.
//
// Threads: GUI thread. The buttons block it for their drive calls (100 ms time-out each).
#pragma once

#include <QWidget>
#include <memory>

#include "dictindex.h"
#include "paramspageform.h"

class QAction;
class QMenu;
class QSortFilterProxyModel;
class ParamsModel;

class ParamsPage : public QWidget {
    Q_OBJECT
public:
    ~ParamsPage() override;

    // The CiA 301 "save" signature ('s', 'a', 'v', 'e' as a little-endian number).
    static constexpr uint32_t kSaveSignature = 0x65766173;

public slots:
    void on_btnUpdate_clicked();
    void on_btnWrite_clicked();
    // Stores the joint's parameters (0x1010:1); a store that fails says so.
    void on_btnSave_clicked();
    // Opens the context menu over a row (pos in the view's coordinates).
    void menuSlot(const QPoint& pos);
    // The context action on the view's current row.
    void actionSlot(bool);

protected:
    ParamsPage(ParamsPageForm::Kind kind, const QString& actionText, QWidget* parent);
    // Shows the model, or proxy (given the model as source) when there is one.
    void showModel(QSortFilterProxyModel* proxy);
    // What the context action does with the key of the current row.
    virtual void act(const DictIndex& key) = 0;

    ParamsModel& model;
    std::unique_ptr<ParamsPageForm> ui;
    QSortFilterProxyModel* proxy = nullptr;
    QMenu* menu = nullptr;
};
