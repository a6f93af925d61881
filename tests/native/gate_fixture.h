// Tests that fire links need the gate open; each leaves it closed again, as the process starts.
#pragma once

#include <gtest/gtest.h>

#include "core/values/event.h"

namespace elements {

class OpenGateTest : public ::testing::Test {
 protected:
  void SetUp() override { runtime().openGate(); }
  void TearDown() override { runtime().closeGate(); }
};

}  // namespace elements
