// The brelt80e interpreter.
#include "shell/programs/program_main.h"

int main(int argc, char** argv) {
    return ProgramMain(BuildId::k80e, argc, argv);
}
