// The four exports of vk_candrv over the list of open connections.
// _directors has no lock: its callers never run candrv_initDLL and candrv_freeDLL at the same
// time; reads and writes touch only their own Director.
#include <algorithm>
#include <memory>
#include <vector>

#include "candrv.h"
#include "candrvdirector.h"
#include "driverfactory.h"

namespace {

// Open connections in the order they were opened. Released (without closing the adapters)
// when the library is unloaded.
std::vector<std::shared_ptr<candrv::Director>> _directors;

}  // namespace

extern "C" CANDRV_API int candrv_initDLL(candrv::Director** handle, candrv_DevType type,
                                         uint32_t devIndex, candrv_Baudrate baud, bool canfd,
                                         candrv_DBaudrate dbaud) {
    // Without a place for the handle the connection could never be freed: nothing is opened.
    if (!handle) return 5;
    try {
        auto driver = candrv::DriverFactory::createDriver(type);
        if (!driver) return 5;
        auto director = std::make_shared<candrv::Director>(std::move(driver), devIndex);
        if (director->canOpen(baud, canfd, dbaud) != 0) return 5;
        *handle = director.get();
        _directors.push_back(std::move(director));
        return 0;
    } catch (...) {
        return 5;
    }
}

extern "C" CANDRV_API int candrv_readMessage(candrv::Director* handle, _candrv_CanMsg* msg,
                                             uint32_t waitTime) {
    if (!handle) return 4;
    try {
        return msg ? handle->canReceive(msg, waitTime) : 3;
    } catch (...) {
        return 3;
    }
}

extern "C" CANDRV_API int candrv_writeMessage(candrv::Director* handle, const _candrv_CanMsg* msg) {
    if (!handle) return 4;
    try {
        return msg ? handle->canSend(msg) : 2;
    } catch (...) {
        return 2;
    }
}

extern "C" CANDRV_API int candrv_freeDLL(candrv::Director* handle) {
    if (!handle) return 4;
    const auto it = std::find_if(_directors.begin(), _directors.end(),
                                 [handle](const auto& entry) { return entry.get() == handle; });
    if (it == _directors.end()) return 4;
    int result = 0;
    try {
        result = (*it)->canClose();
    } catch (...) {
        // The backends' close cannot fail; a failed log line does not keep the connection.
    }
    _directors.erase(it);
    return result;
}
