/*
 * An atomic pointer holds the installed seam; without one, a single ModalForQt built on first use
 * answers.
 */
#include "imodal.h"

#include <atomic>

#include "modalforqt.h"

namespace {
std::atomic<IModal*> installed{nullptr};
}  // namespace

IModal& IModal::instance() {
    if (IModal* modal = installed.load()) return *modal;
    static ModalForQt real;
    return real;
}

void IModal::install(IModal* modal) { installed.store(modal); }
