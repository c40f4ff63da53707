/*
 * kFake's three functions and each FakeDevice read the file-level setup g_setup and append to the
 * log g_log, which FakePrinter, FakePrinterRecord and ResetFakePrinter expose. Every device call
 * logs its step name first, then fails with -1 (false for StretchDib) when g_setup selects that
 * step. Each stretched picture goes into the log and, through Remember, into g_last and the
 * g_printed count, which a reset leaves alone.
 */
#include "testkit/fake_printer.h"

#include <memory>
#include <utility>

namespace testkit {
namespace {

FakePrinterSetup g_setup;
FakePrinterLog g_log;
int g_printed = 0;
PrintedPicture g_last;

// onStep runs before the name is appended, so it sees the log without this step.
void Step(std::string name) {
    if (g_setup.onStep) g_setup.onStep(name);
    g_log.steps.push_back(std::move(name));
}

bool Fails(PrinterStep step) {
    return g_setup.fails && g_setup.failStep == step;
}

class FakeDevice : public platform::PrinterDevice {
public:
    ~FakeDevice() override {
        // "cancel" is logged only when StartDoc succeeded and EndDoc did not; it always comes
        // before "close".
        if (begun_ && !ended_) Step("cancel");
        Step("close");
    }
    platform::PrinterCaps Caps() const override { return g_setup.caps; }
    int SetAbortProc(platform::PrintAbortProc proc) override {
        Step("abortproc");
        // On failure the procedure is not kept, so EndPage later asks nothing.
        if (Fails(PrinterStep::kSetAbortProc)) return -1;
        abort_ = std::move(proc);
        return 1;
    }
    int StartDoc(std::string_view name) override {
        Step("startdoc " + std::string(name));
        if (Fails(PrinterStep::kStartDoc)) return -1;
        begun_ = true;
        return 1;
    }
    int StartPage() override {
        Step("startpage");
        return Fails(PrinterStep::kStartPage) ? -1 : 1;
    }
    bool StretchDib(const platform::PrintRect& dest, const platform::PrintRect& source,
                    const platform::DibView& p) override {
        Step("stretch");
        if (Fails(PrinterStep::kStretch)) return false;
        FakeStretch s{dest, source, p.width, p.height, p.bitsPerPixel, p.stride, {}, {}};
        // This copies stride × height bytes of pixels and 4 bytes per colour entry from the
        // caller's buffers, which must be at least that large.
        s.bits.assign(p.bits, p.bits + static_cast<size_t>(p.stride) * static_cast<size_t>(p.height));
        s.colours.assign(p.colours, p.colours + 4 * p.colourCount);
        Remember(s);
        g_log.stretches.push_back(std::move(s));
        return true;
    }
    int EndPage() override {
        Step("endpage");
        // With abortProcCalls 3 the procedure is asked three times; with -1 it is asked until it
        // answers false. Each answer is counted before it is checked, and a false answer returns
        // -1 at once without looking at a kEndPage failure.
        for (int i = 0; g_setup.abortProcCalls < 0 || i < g_setup.abortProcCalls; ++i) {
            if (!abort_) break;
            if (g_setup.beforeAbortProc) g_setup.beforeAbortProc(i);
            ++g_log.abortProcAnswers;
            if (!abort_()) return -1;
        }
        return Fails(PrinterStep::kEndPage) ? -1 : 1;
    }
    int EndDoc() override {
        Step("enddoc");
        if (Fails(PrinterStep::kEndDoc)) return -1;
        ended_ = true;
        return 1;
    }

private:
    // The source rectangle as a top-down picture; rows outside the picture
    // are left out.
    static void Remember(const FakeStretch& s) {
        ++g_printed;
        PrintedPicture& p = g_last;
        p.width = s.source.width;
        p.height = s.source.height;
        p.pixels.clear();
        // Stored rows are bottom-up, so reading from the highest row down gives a top-down
        // picture. For example, source y 2 and height 3 read rows 4, 3, 2. Rows outside
        // 0..height-1 are skipped, so pixels can hold fewer than width × height bytes.
        for (int r = s.source.height - 1; r >= 0; --r) {
            const int row = s.source.y + r;
            if (row < 0 || row >= s.height) continue;
            for (int c = 0; c < s.source.width; ++c)
                p.pixels.push_back(s.bits[static_cast<size_t>(row) * static_cast<size_t>(s.stride) +
                                          static_cast<size_t>(s.source.x + c)]);
        }
        p.colours.clear();
        // Each 4-byte entry (blue, green, red, 0) becomes red, green, blue; a trailing partial
        // entry is dropped.
        for (size_t e = 0; e + 3 < s.colours.size(); e += 4) {
            p.colours.push_back(s.colours[e + 2]);
            p.colours.push_back(s.colours[e + 1]);
            p.colours.push_back(s.colours[e]);
        }
    }

    platform::PrintAbortProc abort_;
    bool begun_ = false;
    bool ended_ = false;
};

bool FakeDefault(platform::PrinterChoice* choice) {
    ++g_log.defaultCalls;
    // Without a default, choice is left as the caller passed it.
    if (!g_setup.hasDefault) return false;
    choice->name = g_setup.defaultName;
    choice->instance.clear();
    return true;
}

std::unique_ptr<platform::PrinterDevice> FakeOpen(const platform::PrinterChoice& choice) {
    g_log.opened.push_back(choice);
    Step("open");
    // The choice and the "open" step are recorded even when opening fails.
    if (Fails(PrinterStep::kOpen)) return nullptr;
    return std::make_unique<FakeDevice>();
}

std::vector<platform::PrinterChoice> FakeList() {
    std::vector<platform::PrinterChoice> all;
    // Every listed choice has an empty instance and portrait orientation.
    for (const std::string& name : g_setup.names) all.push_back({name, "", platform::kPortrait});
    return all;
}

const platform::PrinterBackend kFake = {FakeDefault, FakeOpen, FakeList};

}  // namespace

FakePrinterSetup& FakePrinter() {
    return g_setup;
}

const FakePrinterLog& FakePrinterRecord() {
    return g_log;
}

void ResetFakePrinter() {
    g_setup = FakePrinterSetup{};
    g_log = FakePrinterLog{};
}

const platform::PrinterBackend& FakePrinterBackend() {
    return kFake;
}

int PrintedPictureCount() {
    return g_printed;
}

const PrintedPicture& LastPrintedPicture() {
    return g_last;
}

}  // namespace testkit
