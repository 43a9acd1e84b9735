#include "controlstatelook.h"

#include <QCoreApplication>
#include <QPushButton>

#include "imotorctl.h"

namespace controlstatelook {

void show(const IMotorCtl& ctl, const char* context, QPushButton* send, QPushButton* update,
          bool* running) {
    switch (ctl.getState()->getState()) {
        case ICtlState::Run: {
            *running = true;
            send->setText(QCoreApplication::translate(context, "停止"));
            // Left as the preceding Stop left it: disabled. The looping profile modes take no
            // update, so their button is never offered; the looping impedance mode offers it: the
            // values pressed are stored for its next start, the running loop keeps its legs.
            const int modeId = ctl.getMode()->getModeId();
            if (modeId != ICtlMode::LoopPP && modeId != ICtlMode::LoopPV) update->setEnabled(true);
            break;
        }
        case ICtlState::Stop:
            *running = false;
            send->setText(QCoreApplication::translate(context, "开始"));
            update->setEnabled(false);
            break;
        case ICtlState::Update:
            break;
    }
}

}  // namespace controlstatelook
