// nodefixture.h - a test with its own bench, one adapter open on bus 0 and a scripted node on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "revadida.h"
#include "revadidabench.h"
#include "scriptednode.h"

namespace revadidatest {

constexpr uint8_t kNode = 5;

class NodeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        node_ = std::make_unique<ScriptedNode>(bench_.bus(kBus0), kNode);
        ASSERT_EQ(0, openAdapter(REVADIDA_DEV_CONTROLCAN, kBus0));
    }

    void TearDown() override {
        revadida_setSendDataCallBack(nullptr);
        revadida_setReceiveDataCallBack(nullptr);
        _revadida_setReceivePDOCallback(nullptr);
        EXPECT_EQ(0, revadida_freeDLL(kBus0));
        node_.reset();
    }

    RevadidaBench bench_;
    std::unique_ptr<ScriptedNode> node_;
};

}  // namespace revadidatest
