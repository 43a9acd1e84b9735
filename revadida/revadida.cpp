// The exports of vk_revadida and the map of open adapters.
//
// _mutex guards _directorMap. It is held across a whole open or close (and then taken before
// _devMutex); every other export holds it only to copy a Director's shared pointer, and runs
// the operation on the copy without it. No exception leaves an export: they end as status 100.
#include "revadida.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "director.h"
#include "objectaccess.h"
#include "tarvo_log.h"

namespace {

using revadida::Director;

std::mutex _mutex;
// Keyed by device index; shared pointers, so an operation running on a copy keeps its Director
// alive while a close erases the entry.
std::map<uint8_t, std::shared_ptr<Director>> _directorMap;

// At unload an adapter still open has a running receive thread: stop it and close the adapter
// as revadida_freeDLL does, then stop the stack's timer thread. Created at the first open, so
// that it runs before the library's own statics (the stack's included) are destroyed.
struct CloseAtUnload {
    ~CloseAtUnload() {
        std::lock_guard<std::mutex> lock(_mutex);
        // Each adapter is closed under _mutex with its own map key as the device index.
        for (auto& entry : _directorMap) entry.second->freeDLL(entry.first);
        _directorMap.clear();
        // The stack's timer thread is stopped only after every open adapter has been closed and
        // dropped.
        Director::stopStack();
    }
};

template <class Operation>
int guarded(Operation operation) noexcept {
    // Any exception from the operation becomes status 100, so nothing unwinds through the C
    // exports.
    try {
        return operation();
    } catch (...) {
        return revadida::kFailed;
    }
}

// Runs operation on the Director open under devIndex; 1 when there is none.
template <class Operation>
int withDirector(uint8_t devIndex, Operation operation) noexcept {
    return guarded([&] {
        // The map lock is held only while the pointer is copied. A long transfer then blocks
        // neither other adapters' exports nor their opens and closes.
        std::shared_ptr<Director> director;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            const auto found = _directorMap.find(devIndex);
            // Cast to int so that every return of the lambda has one type.
            if (found == _directorMap.end()) return int(revadida::kNotOpen);
            director = found->second;
        }
        return operation(*director);
    });
}

}  // namespace

namespace revadida {

int readObject(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t dataType,
               void* value, uint32_t size, uint32_t timeoutMs) {
    return withDirector(devIndex, [&](Director& director) {
        // The null check runs after the lookup: a null value for an adapter that is not open gives
        // 1, not 100.
        if (value == nullptr) return int(kFailed);
        return director.readObject(nodeId, index, subIndex, dataType, value, size, timeoutMs);
    });
}

int writeObject(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                uint8_t dataType, const void* value, uint32_t size, uint32_t timeoutMs) {
    return withDirector(devIndex, [&](Director& director) {
        if (value == nullptr) return int(kFailed);
        return director.writeObject(nodeId, index, subIndex, dataType, value, size, timeoutMs);
    });
}

}  // namespace revadida

extern "C" {

int revadida_initDLL(revadida_DeviceType type, uint8_t devIndex, revadida_Baudrate baud, bool canfd,
                     revadida_DBaudrate dbaud) {
    // Constructed on the first open, whether or not that open succeeds.
    static CloseAtUnload closeAtUnload;
    return guarded([&] {
        std::lock_guard<std::mutex> lock(_mutex);
        // A second open of the same index leaves the open adapter untouched.
        if (_directorMap.count(devIndex) != 0) {
            LOG_Helper("revadida", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
                << "Failed open revadida.The device is already open.";
            return int(revadida::kAlreadyOpen);
        }
        auto director = std::make_shared<Director>(devIndex);
        const int result = director->initDLL(type, baud, canfd, dbaud);
        // Only an adapter whose open returned 0 enters the map; on any other status it is not
        // stored and the status is passed on.
        if (result == revadida::kOk) _directorMap.emplace(devIndex, director);
        return result;
    });
}

int revadida_freeDLL(uint8_t devIndex) {
    return guarded([&] {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto found = _directorMap.find(devIndex);
        if (found == _directorMap.end()) return int(revadida::kNotOpen);
        // The close runs under _mutex before the entry is erased, so a concurrent open of the same
        // index waits and then finds the index free.
        found->second->freeDLL(devIndex);
        _directorMap.erase(found);
        return int(revadida::kOk);
    });
}

int revadida_readDirectory(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                           revadida_DataType type, void* value, uint32_t timeoutMs) {
    return withDirector(devIndex, [&](Director& director) {
        if (value == nullptr) return int(revadida::kFailed);
        // The type code picks the C++ type from the value-type list; a code outside it gives 100
        // without a transfer.
        switch (type) {
#define REVADIDA_READ_CASE(code, T) \
    case code:                      \
        return director.readSDO<T>(nodeId, index, subIndex, static_cast<T*>(value), timeoutMs);
            // One case per value type: REVADIDA_REAL32, for example, reads a float of 4 bytes into
            // value.
            REVADIDA_VALUE_TYPES(REVADIDA_READ_CASE)
#undef REVADIDA_READ_CASE
            default:
                return int(revadida::kFailed);
        }
    });
}

int revadida_writeDirectory(uint8_t devIndex, uint8_t nodeId, uint16_t index, uint8_t subIndex,
                            revadida_DataType type, const void* value, uint32_t timeoutMs) {
    return withDirector(devIndex, [&](Director& director) {
        if (value == nullptr) return int(revadida::kFailed);
        switch (type) {
#define REVADIDA_WRITE_CASE(code, T)                                            \
    case code: {                                                                \
        T typed;                                                                \
        std::memcpy(&typed, value, sizeof typed);                               \
        return director.writeSDO<T>(nodeId, index, subIndex, typed, timeoutMs); \
    }
            REVADIDA_VALUE_TYPES(REVADIDA_WRITE_CASE)
#undef REVADIDA_WRITE_CASE
            default:
                // An unknown type code sends nothing.
                return int(revadida::kFailed);
        }
    });
}

int revadida_setNodeState(uint8_t devIndex, uint8_t nodeId, revadida_NMTState command) {
    return withDirector(devIndex,
                        [&](Director& director) { return director.setNodeState(nodeId, command); });
}

int revadida_getNodeState(uint8_t devIndex, uint8_t nodeId, revadida_NodeState* state,
                          uint32_t timeoutMs) {
    return withDirector(devIndex, [&](Director& director) {
        // A null state gives 100, but only once the adapter was found open.
        if (state == nullptr) return int(revadida::kFailed);
        return director.getNodeState(nodeId, state, timeoutMs);
    });
}

int revadida_setLocalNodeState(revadida_NodeState state) {
    // A static of Director with no device index, so it runs with no adapter open; exceptions still
    // end as 100.
    return guarded([&] { return Director::setLocalNodeState(state); });
}

int revadida_writeCanData(uint8_t devIndex, uint16_t cobId, const uint8_t* data, uint8_t len) {
    return withDirector(
        devIndex, [&](Director& director) { return director.writeCanData(cobId, data, len); });
}

int revadida_writeCanMsg(uint8_t devIndex, const _revadida_CanMsg* msg) {
    return withDirector(devIndex, [&](Director& director) {
        // A null message gives 100 before anything reaches the adapter.
        if (msg == nullptr) return int(revadida::kFailed);
        return director.writeCanMsg(msg);
    });
}

int revadida_setSendDataCallBack(revadida_DataCallBack callback) {
    // Set through Director's static member with no adapter lookup, so a callback can be set before
    // any open.
    return Director::setSendDataCallBack(callback);
}

int revadida_setReceiveDataCallBack(revadida_DataCallBack callback) {
    return Director::setReceiveDataCallBack(callback);
}

int revadida_profilePositionControl(uint8_t devIndex, uint8_t nodeId, int32_t targetPos,
                                    uint32_t profileVelocity, uint32_t profileAcceleration,
                                    uint32_t profileDeceleration, bool relative, bool immediately,
                                    bool enabled) {
    return withDirector(devIndex, [&](Director& director) {
        // The motion parameters are passed on as given; the status is the Director's, or 1 when
        // the adapter is not open.
        return director.profilePositionControl(nodeId, targetPos, profileVelocity,
                                               profileAcceleration, profileDeceleration, relative,
                                               immediately, enabled);
    });
}

int revadida_profileVelocityControl(uint8_t devIndex, uint8_t nodeId, int32_t targetVelocity,
                                    uint32_t profileAcceleration, uint32_t profileDeceleration,
                                    bool enabled) {
    return withDirector(devIndex, [&](Director& director) {
        return director.profileVelocityControl(nodeId, targetVelocity, profileAcceleration,
                                               profileDeceleration, enabled);
    });
}

int revadida_profileTorqueControl(uint8_t devIndex, uint8_t nodeId, uint16_t torqueSlope,
                                  int16_t targetTorque, bool enabled) {
    return withDirector(devIndex, [&](Director& director) {
        return director.profileTorqueControl(nodeId, torqueSlope, targetTorque, enabled);
    });
}

int revadida_stopControl(uint8_t devIndex, uint8_t nodeId) {
    return withDirector(devIndex, [&](Director& director) { return director.stopControl(nodeId); });
}

}  // extern "C"

// The underscore entry points use the same lookup and status scheme as the exports above.
int _revadida_requestNodeState(uint8_t devIndex, uint8_t nodeId) {
    return withDirector(devIndex,
                        [&](Director& director) { return director._requestNodeState(nodeId); });
}

int _revadida_queryNodeState(uint8_t nodeId, revadida_NodeState* state) {
    // Takes no device index; a null state gives 100 before the Director is asked.
    if (state == nullptr) return revadida::kFailed;
    return Director::_queryNodeState(nodeId, state);
}

int _revadida_setReceivePDOCallback(revadida_PDOCallback callback) {
    return Director::setReceivePDOCallback(callback);
}

int _revadida_drainReceived(uint8_t devIndex) {
    // The lambda captures nothing, as it needs only the Director found.
    return withDirector(devIndex, [](Director& director) { return director.drainReceived(); });
}
