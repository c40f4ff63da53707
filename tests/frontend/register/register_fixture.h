// A disc folder for the registration program's models: its options file
// "game.inf", files beside it, and the shared settings file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/common/host_paths.h"
#include "frontend/common/path_rules.h"
#include "frontend/common/settings_access.h"
#include "frontend/register/startup_sequence.h"
#include "testkit/test_env.h"

namespace registertest {

namespace fs = std::filesystem;
using Options = std::vector<std::pair<std::string, std::string>>;

class RegisterFixture : public testing::Test {
protected:
    void SetUp() override {
        disc = testkit::MakeTempDir("register_disc");
        ClearSettings();
    }

    static void ClearSettings() { fs::remove(testkit::SettingsFilePath()); }

    // The program's values after the options were written.
    frontend::startup::RegisterProgram Program(const Options& options) {
        std::ofstream inf(disc + "/game.inf", std::ios::binary | std::ios::trunc);
        inf << "[StartupOptions]\r\n";
        for (const auto& [key, value] : options) inf << key << "=" << value << "\r\n";
        inf.close();
        return frontend::startup::ProgramValuesFor(frontend::WindowsText(disc) + "\\", "game");
    }

    void WriteFile(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path(disc + "/" + name).parent_path());
        std::ofstream(disc + "/" + name, std::ios::binary) << bytes;
    }

    // A key of the settings file ("?" when missing).
    static std::string Setting(const std::string& section, const std::string& key) {
        std::string settings;
        frontend::GetZvgamesIniPath(settings);
        return frontend::GetProfileText(settings, section, key, "?", 100);
    }
    static void PutSetting(const std::string& section, const std::string& key, const std::string& value) {
        std::string settings;
        frontend::GetZvgamesIniPath(settings);
        frontend::PutProfileText(settings, section, key, value);
    }

    std::string disc;
};

}  // namespace registertest
