// Shared set-up of the service tests: the master's node record on the frame
// harness, brought up as the joint library does (node id 127, then
// pre-operational, optionally operational), with its SDO client pointed at a
// node; helpers to compare sent frames and to call into the stack as an API
// caller does (inside the critical section).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "stackharness.h"

namespace canopentest {

using Bytes = std::vector<uint8_t>;

// An SDO frame of 8 bytes: command, index, subindex, up to four more bytes.
inline CO_CanFrame sdoFrame(uint16_t cobId, uint8_t cs, uint16_t index, uint8_t subIndex,
                            Bytes tail = {}) {
    CO_CanFrame f{};
    f.cobId = cobId;
    f.len = 8;
    f.data[0] = cs;
    f.data[1] = uint8_t(index);
    f.data[2] = uint8_t(index >> 8);
    f.data[3] = subIndex;
    for (size_t i = 0; i < tail.size() && i < 4; ++i) f.data[4 + i] = tail[i];
    return f;
}

// An SDO frame given as its 8 raw bytes.
inline CO_CanFrame rawFrame(uint16_t cobId, Bytes data) {
    CO_CanFrame f{};
    f.cobId = cobId;
    f.len = 8;
    for (size_t i = 0; i < data.size() && i < 8; ++i) f.data[i] = data[i];
    return f;
}

inline Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

inline CO_CanFrame abortFrame(uint16_t cobId, uint16_t index, uint8_t subIndex, uint32_t code) {
    return sdoFrame(cobId, 0x80, index, subIndex, le32(code));
}

inline ::testing::AssertionResult framesAre(const std::vector<CO_CanFrame>& got,
                                            const std::vector<CO_CanFrame>& want) {
    auto show = [](const CO_CanFrame& f) {
        char text[64];
        int n =
            std::snprintf(text, sizeof text, "%03X%s [%u]", f.cobId, f.rtr ? " rtr" : "", f.len);
        for (int i = 0; i < f.len && i < 8; ++i)
            n += std::snprintf(text + n, sizeof text - size_t(n), " %02X", f.data[i]);
        return std::string(text);
    };
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i) same = sameFrame(got[i], want[i]);
    if (same) return ::testing::AssertionSuccess();
    auto result = ::testing::AssertionFailure() << "\n sent:";
    for (const auto& f : got) result << "\n  " << show(f);
    result << "\n want:";
    for (const auto& f : want) result << "\n  " << show(f);
    return result;
}

// Runs one stack operation as an API caller does.
template <typename Fn>
auto locked(Fn fn) -> decltype(fn()) {
    EnterMutex();
    auto result = fn();
    LeaveMutex();
    return result;
}

// Writes one dictionary entry of d as an API caller does; the dictionary's result.
template <typename T>
uint32_t writeEntry(struct_CO_Data* d, uint16_t index, uint8_t sub, T value) {
    uint32_t size = sizeof value;
    return locked([&] { return _setODentry(d, index, sub, &value, &size, 0, 0); });
}

class MasterFixture : public ::testing::Test {
protected:
    static constexpr uint8_t kNode = 5;
    static constexpr uint16_t kRequest = 0x600 + kNode;
    static constexpr uint16_t kAnswer = 0x580 + kNode;

    void SetUp() override {
        locked([&] {
            setNodeId(d(), 127);
            setState(d(), CO_STATE_INITIALISATION);
            return 0;
        });
        pointClientAt(kNode);
        h.takeSent();
        h.takeWrites();
    }

    struct_CO_Data* d() { return h.d(); }

    // The joint library's client set-up before each transfer.
    void pointClientAt(uint8_t node) {
        writeEntry(d(), 0x1280, 1, uint32_t(0x600u + node));
        writeEntry(d(), 0x1280, 2, uint32_t(0x580u + node));
        writeEntry(d(), 0x1280, 3, node);
    }

    uint8_t read(uint16_t index, uint8_t sub, uint8_t block = 0) {
        return locked([&] { return readNetworkDict(d(), kNode, index, sub, 0, block); });
    }
    uint8_t write(uint16_t index, uint8_t sub, const Bytes& value, uint8_t block = 0) {
        return locked([&] {
            return writeNetworkDict(d(), kNode, index, sub, uint32_t(value.size()), 0, value.data(),
                                    block);
        });
    }
    // The read result; *got receives the bytes delivered.
    uint8_t readResult(Bytes* got, uint32_t capacity = 256, uint32_t* abortCode = nullptr) {
        Bytes buffer(capacity, 0xEE);
        uint32_t size = capacity;
        uint32_t code = 0;
        const uint8_t state = locked(
            [&] { return getReadResultNetworkDict(d(), kNode, buffer.data(), &size, &code); });
        buffer.resize(state == CO_SDO_FINISHED ? size : 0);
        if (got != nullptr) *got = buffer;
        if (abortCode != nullptr) *abortCode = code;
        return state;
    }
    uint8_t writeResult(uint32_t* abortCode = nullptr) {
        uint32_t code = 0;
        const uint8_t state = locked([&] { return getWriteResultNetworkDict(d(), kNode, &code); });
        if (abortCode != nullptr) *abortCode = code;
        return state;
    }
    uint8_t close() {
        return locked([&] { return closeSDOtransfer(d(), kNode, CO_SDO_CLIENT); });
    }

    StackHarness h;
};

// Bytes 1, 2, 3, ... of a test value of n bytes.
inline Bytes pattern(size_t n, uint8_t first = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i);
    return b;
}

}  // namespace canopentest
