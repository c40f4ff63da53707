#include "platform/dialog_sink.h"

#include <cstdio>

namespace platform {
namespace {
DialogSink g_sink = HeadlessDialog;
}

int HeadlessDialog(const DialogRequest& request) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(request.title.size()), request.title.data(),
                 static_cast<int>(request.text.size()), request.text.data());
    std::fflush(stderr);
    return request.defaultAnswer;
}

int ShowDialog(const DialogRequest& request) { return g_sink(request); }

DialogSink SetDialogSink(DialogSink sink) {
    DialogSink old = g_sink;
    g_sink = sink ? sink : HeadlessDialog;
    return old;
}

}  // namespace platform
