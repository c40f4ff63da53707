// Test helper started by the program-start tests: writes each of its
// arguments after the first on a line of its own into the file the first
// names, through a temporary name, so that a reader sees it whole or not at
// all. Started under another program's name (linked as that program), it
// writes all of its arguments into the file BRELT_ARG_FILE names instead.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* named = std::getenv("BRELT_ARG_FILE");
    const int first = named && *named ? 1 : 2;
    if (first == 2 && argc < 2) return 2;
    const std::string path = first == 1 ? named : argv[1];
    const std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "w");
    if (!f) return 1;
    for (int i = first; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return std::rename(part.c_str(), path.c_str()) == 0 ? 0 : 1;
}
