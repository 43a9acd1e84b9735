// Shared set-up of the vk_canable tests: a private simulator socket path (so that a simulator
// running on the machine is never found) and an empty scripted transport.
#pragma once

#include <gtest/gtest.h>

#include "fakeusbtransport.h"
#include "testbus.h"

namespace gsusb {

class FakeTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        simkit::claimSocketPath();
        fakeUsbTransport().clear();
    }
    void TearDown() override { fakeUsbTransport().clear(); }
};

}  // namespace gsusb
