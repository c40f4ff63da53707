// Test helper started by the program-start tests: writes each of its
// arguments after the first on a line of its own into the file the first
// names, through a temporary name, so that a reader sees it whole or not at
// all.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string path = argv[1];
    const std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "w");
    if (!f) return 1;
    for (int i = 2; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return std::rename(part.c_str(), path.c_str()) == 0 ? 0 : 1;
}
