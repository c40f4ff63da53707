// A writer of the shared settings file in a process of its own, for the tests
// of several programs writing one settings file at once.
//
//   profile_writer <section> <count>
//
// writes Key0=<section>-0 .. Key<count-1> into section of "zvgames.ini" in
// the Windows directory ($BRELT_WINDIR), one write each, and after each write
// reads back that key and the first one. Exit status 0 when every write
// succeeded and read back, 1 otherwise, 2 on bad arguments.
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/settings.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const char* section = argv[1];
    int count = std::atoi(argv[2]);
    auto key = [](int i) { return "Key" + std::to_string(i); };
    auto value = [&](int i) { return std::string(section) + "-" + std::to_string(i); };
    for (int i = 0; i < count; ++i) {
        if (!WriteProfileString(nullptr, section, key(i).c_str(), value(i).c_str())) return 1;
        for (int back : {0, i}) {
            const char* got = ReadProfileString(nullptr, section, key(back).c_str(), nullptr);
            if (!got || value(back) != got) return 1;
        }
    }
    return 0;
}
