// Main of every test program: fatal reports throw FatalError so that a test
// can check the exact message, dialogs answer at once without writing to the
// console, and the settings file lives in a private folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/error_report.h"
#include "testkit/test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testkit::InstallTestEnvironment();
    return RUN_ALL_TESTS();
}
