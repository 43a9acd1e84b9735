// RightWidget: the right-hand column of the main window: the information panel, the
// control-word panel and the control panel, stacked in a vertical splitter whose handles take no
// room, never narrower than 360 pixels.
//
// Threads: GUI thread.
#pragma once

#include <QWidget>
#include <memory>

class QSplitter;

namespace Ui {
class RightWidget;
}

class RightWidget : public QWidget {
    Q_OBJECT
public:
    explicit RightWidget(QWidget* parent = nullptr);
    ~RightWidget() override;

private:
    std::unique_ptr<Ui::RightWidget> ui;
    QSplitter* splitter = nullptr;
};
