// BasicParasWidget: the page of the manufacturer (0x2...) and drive profile (0x6...)
// parameters; its context action adds the parameter of the current row to the custom list.
// Page 1 of the main window, and the first of the three pages it creates.
//
// Threads: GUI thread.
#pragma once

#include "paramspage.h"

class BasicParasWidget : public ParamsPage {
    Q_OBJECT
public:
    explicit BasicParasWidget(QWidget* parent = nullptr);
    ~BasicParasWidget() override;

protected:
    void act(const DictIndex& key) override;
};
