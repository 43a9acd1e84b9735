/*
 * Goes through the seam in use, so a scripted or unattended seam answers instead of a box.
 */
#include "modalerrorpresenter.h"

#include "imodal.h"

void ModalErrorPresenter::present(const QString& title, const QString& text) {
    IModal::instance().message(IModal::Kind::Warning, nullptr, title, text, QMessageBox::Yes,
                               QMessageBox::NoButton);
}
