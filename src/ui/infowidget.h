// InfoWidget: the information panel at the top of the right-hand column: a title and the
// table of ModelForMotorInfo (the selected joint's node id, vendor id, device name, product
// code, firmware version, serial number and gear ratio), read-only, without headers or grid.
//
// Threads: GUI thread.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class infoWidget;
}

class InfoWidget : public QWidget {
    Q_OBJECT
public:
    explicit InfoWidget(QWidget* parent = nullptr);
    ~InfoWidget() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Ui::infoWidget> ui;
};
