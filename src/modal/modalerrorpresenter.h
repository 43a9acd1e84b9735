// The program's error presenter: ControlManager's warnings as a modal warning box with no parent
// window and the single button Yes, through the modal seam. main installs it at start-up.
//
// Threads: GUI thread.
#pragma once

#include "ierrorpresenter.h"

class ModalErrorPresenter : public IErrorPresenter {
public:
    void present(const QString& title, const QString& text) override;
};
