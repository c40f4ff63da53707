// The brelt90r interpreter.
#include "shell/programs/program_main.h"

int main(int argc, char** argv) {
    return ProgramMain(BuildId::k90r, argc, argv);
}
