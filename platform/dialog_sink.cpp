/*
 * Routes modal dialogs, modeless dialogs and notices to sinks held in file-level pointers, each
 * starting at a headless fallback. Every Set function turns nullptr back into that fallback, so
 * the pointers are never null, and returns the previous sink for restoring. The headless modal
 * sink logs the title and text to standard error and may act out one button press through the
 * request's command handler.
 */
#include "platform/dialog_sink.h"

#include <cstdio>

namespace platform {
namespace {

DialogSink g_sink = HeadlessDialog;

// Headless opening logs like a modal dialog and reports success, though nothing stays open.
bool HeadlessModelessOpen(const DialogRequest& request) {
    HeadlessDialog(request);
    return true;
}
void HeadlessModelessProgress(int, int, int) {}
void HeadlessModelessClose(int) {}
void HeadlessModelessPump() {}

constexpr ModelessSink kHeadlessModeless = {HeadlessModelessOpen, HeadlessModelessProgress,
                                            HeadlessModelessClose, HeadlessModelessPump};
const ModelessSink* g_modeless = &kHeadlessModeless;

void HeadlessNotice(std::string_view) {}
NoticeSink g_notice = HeadlessNotice;

}  // namespace

int HeadlessDialog(const DialogRequest& request) {
    // The precision form is needed because string_view text need not end in a terminator.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(request.title.size()), request.title.data(),
                 static_cast<int>(request.text.size()), request.text.data());
    std::fflush(stderr);
    // The press happens only for a template dialog with a handler and a non-zero button; a command
    // that does not end the dialog falls through to defaultAnswer.
    if (!request.controls.empty() && request.onCommand && request.headlessPress != 0) {
        DialogCommand command = request.onCommand(request.headlessPress);
        if (command.end) return command.answer;
    }
    return request.defaultAnswer;
}

DialogControlState* FindDialogControl(std::span<DialogControlState> controls, int id) {
    for (DialogControlState& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

int ShowDialog(const DialogRequest& request) {
    return g_sink(request);
}

DialogSink SetDialogSink(DialogSink sink) {
    DialogSink old = g_sink;
    // Holding nullptr out keeps ShowDialog from calling through a null pointer.
    g_sink = sink ? sink : HeadlessDialog;
    return old;
}

bool OpenModelessDialog(const DialogRequest& request) {
    return g_modeless->open(request);
}

void SetModelessDialogProgress(int id, int control, int percent) {
    g_modeless->progress(id, control, percent);
}

void CloseModelessDialog(int id) {
    g_modeless->close(id);
}

void PumpModelessDialogs() {
    g_modeless->pump();
}

const ModelessSink* SetModelessSink(const ModelessSink* sink) {
    const ModelessSink* old = g_modeless;
    g_modeless = sink ? sink : &kHeadlessModeless;
    return old;
}

void ShowNotice(std::string_view text) {
    g_notice(text);
}

NoticeSink SetNoticeSink(NoticeSink sink) {
    NoticeSink old = g_notice;
    g_notice = sink ? sink : HeadlessNotice;
    return old;
}

}  // namespace platform
