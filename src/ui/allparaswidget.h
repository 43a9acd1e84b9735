// AllParasWidget: the page of every parameter of the joint; its context action adds the
// parameter of the current row to the custom list. Page 2 of the main window.
//
// Threads: GUI thread.
#pragma once

#include "paramspage.h"

class AllParasWidget : public ParamsPage {
    Q_OBJECT
public:
    explicit AllParasWidget(QWidget* parent = nullptr);
    ~AllParasWidget() override;

protected:
    void act(const DictIndex& key) override;
};
