// failingstep.h - for the fault-injection tests: a sequence of named calls, run in order until
// one fails, tells which call a fault set on the bench ("... fail <call> on") broke first.
// Header only; used on the test's thread.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace simkit {

using NamedStep = std::pair<const char*, std::function<bool()>>;

// The name of the first step that returns false; "" when every step succeeds.
template <class Steps>
std::string firstFailingStep(const Steps& steps) {
    for (const NamedStep& step : steps) {
        if (!step.second()) return step.first;
    }
    return "";
}

}  // namespace simkit
