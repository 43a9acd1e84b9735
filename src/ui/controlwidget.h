// ControlWidget: the control panel at the foot of the right-hand column. A placeholder without
// content until the panel itself is built.
//
// Threads: GUI thread.
#pragma once

#include <QWidget>

class ControlWidget : public QWidget {
    Q_OBJECT
public:
    explicit ControlWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};
