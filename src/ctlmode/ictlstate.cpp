/*
 * Each state kind maps to its own class, returned without a parent and owned by the caller; a
 * value outside Run, Update and Stop gives nullptr.
 */
#include "ictlstate.h"

#include "staterun.h"
#include "statestop.h"
#include "stateupdate.h"

ICtlState::ICtlState(State state, QObject* parent) : QObject(parent), state_(state) {}

std::unique_ptr<ICtlState> ICtlState::create(State state) {
    switch (state) {
        case Run:
            return std::make_unique<StateRun>();
        case Update:
            return std::make_unique<StateUpdate>();
        case Stop:
            return std::make_unique<StateStop>();
    }
    return nullptr;
}
