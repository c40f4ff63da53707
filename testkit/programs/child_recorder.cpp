// Test helper started in place of games, setup programs and documents'
// programs. It appends its working folder and then each of its arguments, one
// a line, to the file named by BRELT_CHILD_RECORD; keeps running while the file
// named by BRELT_CHILD_HOLD exists; and exits with the status given in
// BRELT_CHILD_STATUS (0 without it).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    if (const char* record = std::getenv("BRELT_CHILD_RECORD"); record && *record) {
        std::error_code ec;
        const std::string folder = std::filesystem::current_path(ec).string();
        FILE* f = std::fopen(record, "a");
        if (!f) return 125;
        std::fprintf(f, "%s\n", folder.c_str());
        for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
        std::fclose(f);
    }
    if (const char* hold = std::getenv("BRELT_CHILD_HOLD"); hold && *hold)
        while (::access(hold, F_OK) == 0) ::usleep(10000);
    const char* status = std::getenv("BRELT_CHILD_STATUS");
    return status ? std::atoi(status) : 0;
}
