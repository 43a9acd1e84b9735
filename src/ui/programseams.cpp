/*
 * Installs the modal and error-presenter seams, and uninstalls them in reverse order.
 */
#include "programseams.h"

ProgramSeams::ProgramSeams() {
    IModal::install(&modal_);
    IErrorPresenter::install(&presenter_);
}

ProgramSeams::~ProgramSeams() {
    IErrorPresenter::install(nullptr);
    IModal::install(nullptr);
}
