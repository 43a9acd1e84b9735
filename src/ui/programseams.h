// ProgramSeams: the seams of VarkonCanOpenTool while its main runs: the real dialogs at the modal
// seam and the warning box as ControlManager's error presenter. The ControlManager outlives main,
// so what it reports after the seams have gone goes to the log. A quit signal puts the seam that
// asks nobody in place of the real dialogs (startup::closeOnSignal) until the seams go.
//
// Threads: GUI thread; created by main after the application object, before the services start.
#pragma once

#include "modalerrorpresenter.h"
#include "modalforqt.h"

class ProgramSeams {
public:
    ProgramSeams();
    ~ProgramSeams();
    ProgramSeams(const ProgramSeams&) = delete;
    ProgramSeams& operator=(const ProgramSeams&) = delete;

private:
    ModalForQt modal_;
    ModalErrorPresenter presenter_;
};
