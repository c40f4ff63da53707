// A printer for tests: it records what each step of a job received, can fail
// a chosen step, and keeps the pictures drawn on it. InstallTestEnvironment
// installs it as the printer back end, so that no test reaches a print
// server unless it asks for one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/printer.h"

namespace testkit {

enum class PrinterStep { kOpen, kSetAbortProc, kStartDoc, kStartPage, kStretch, kEndPage, kEndDoc };

struct FakePrinterSetup {
    bool hasDefault = true;  // whether there is a default destination
    std::string defaultName = "fake";
    // The destinations listed (the default among them or not).
    std::vector<std::string> names = {"fake"};
    platform::PrinterCaps caps{4800, 6600, 600, 600, 24};
    bool fails = false;  // whether failStep fails
    PrinterStep failStep = PrinterStep::kOpen;
    // How often EndPage asks the abort procedure (once per piece of the page
    // sent); -1: until it says stop.
    int abortProcCalls = 1;
    // Called at each step with its name as the record gives it (what else
    // holds then).
    std::function<void(const std::string& step)> onStep;
    // Called before each question EndPage puts to the abort procedure, with
    // the count of those asked before.
    std::function<void(int asked)> beforeAbortProc;
};

// A picture drawn with StretchDib: where, from where, and the picture.
struct FakeStretch {
    platform::PrintRect dest;
    platform::PrintRect source;
    int width = 0, height = 0, bitsPerPixel = 0, stride = 0;
    std::vector<uint8_t> bits;     // bottom-up rows at stride
    std::vector<uint8_t> colours;  // blue, green, red, 0 per entry
};

struct FakePrinterLog {
    int defaultCalls = 0;
    std::vector<platform::PrinterChoice> opened;
    // The steps in order: "open", "abortproc", "startdoc <name>", "startpage",
    // "stretch", "endpage", "enddoc", then "cancel" when the device was let
    // go with its document begun and not ended, and "close".
    std::vector<std::string> steps;
    std::vector<FakeStretch> stretches;
    int abortProcAnswers = 0;  // how often the abort procedure answered
};

FakePrinterSetup& FakePrinter();
const FakePrinterLog& FakePrinterRecord();
// Back to the default setup, the record emptied (the picture count kept).
void ResetFakePrinter();
const platform::PrinterBackend& FakePrinterBackend();

// The pictures drawn on it over the whole run: the count, and the last one
// as a top-down picture of its source rectangle with its colours as red,
// green, blue triples.
struct PrintedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> colours;
};
int PrintedPictureCount();
const PrintedPicture& LastPrintedPicture();

}  // namespace testkit
