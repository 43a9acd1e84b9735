// standinexports.h - what the C exports of the vendor library stand-ins (controlcan, zlgcan)
// share: the process's one device table, and the guard that keeps exceptions from a C caller.
// Header only; any thread (the tables guard themselves).
#pragma once

#include <type_traits>

namespace standin {

// The process's one Table. Never destroyed: a library unloaded after this one may still close
// its devices from its own static destructors at process exit.
template <typename Table>
Table& processTable() {
    static Table* instance = new Table;
    return *instance;
}

// What call() returns, or failure when it throws: nothing may escape to a C caller.
template <typename Call>
std::invoke_result_t<Call> guarded(std::invoke_result_t<Call> failure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

}  // namespace standin
