#include <gtest/gtest.h>

#include "support/CountingScreen.h"

namespace {
// The shell's tests watch the host through counting screens.
struct CountingScreens : ::testing::Environment {
    void SetUp() override { brovik::test::useCountingScreens(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CountingScreens);
}  // namespace
