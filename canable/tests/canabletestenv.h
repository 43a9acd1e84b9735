// Shared set-up of the vk_canable tests: a private simulator socket path (so that a simulator
// running on the machine is never found) and an empty scripted transport.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fakeusbtransport.h"

namespace gsusb {

class FakeTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = "/tmp/vk-canable-test-" + std::to_string(getpid()) + ".sock";
        setenv("VK_SIMBUS", path.c_str(), 1);
        fakeUsbTransport().clear();
    }
    void TearDown() override { fakeUsbTransport().clear(); }
};

}  // namespace gsusb
