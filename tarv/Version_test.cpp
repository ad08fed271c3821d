// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "tarv/tarv.h"

namespace Tarv {
namespace {

// The headers' macros and the library's Version() both come from the project's version.
TEST(VersionTest, TheMacrosAndTheLibraryGiveTheProjectsVersion) {
  EXPECT_EQ(Version(), TARV_PROJECT_VERSION);
  EXPECT_EQ(std::to_string(TARV_VERSION_MAJOR) + "." + std::to_string(TARV_VERSION_MINOR) + "." +
                std::to_string(TARV_VERSION_PATCH),
            TARV_PROJECT_VERSION);
}

}  // namespace
}  // namespace Tarv
