/*
 * Holds the replaceable program-end handler. EndProgram calls it and aborts if it returns. The
 * default prints any message to standard error, flushes every stream and exits with the status.
 */
#include "core/program_end.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void DefaultProgramEnd(int status, const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    std::exit(status);
}

ProgramEndHandler g_handler = DefaultProgramEnd;

}  // namespace

ProgramEndHandler SetProgramEndHandler(ProgramEndHandler handler) {
    ProgramEndHandler old = g_handler;
    // Passing nullptr restores the default, so g_handler is never null.
    g_handler = handler ? handler : DefaultProgramEnd;
    return old;
}

void EndProgram(int status, const std::string& message) {
    g_handler(status, message);
    std::abort();
}

void ExitGameWithStatus(int status) {
    EndProgram(status, {});
}
