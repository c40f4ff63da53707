// The brelt80 interpreter.
#include "shell/programs/program_main.h"

int main(int argc, char** argv) {
    return ProgramMain(BuildId::k80, argc, argv);
}
