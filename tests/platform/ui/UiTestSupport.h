// The tester every visual test runs under: modal dialogs and message boxes
// are answered from its queue, and one left unanswered fails the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/UITesting.h"

class UiTest : public ::testing::Test {
 protected:
  UiTest() : Tester([](const std::string& message) { ADD_FAILURE() << message; }) {}
  ~UiTest() override { TUiTester::ProcessEvents(); }

  static bool Contains(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
  }
  // Position of entry in log, or -1.
  static int IndexOf(const std::vector<std::string>& log, const std::string& entry) {
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
  }

  TUiTester Tester;
};
