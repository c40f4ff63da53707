// A private print server for one test: a CUPS scheduler of its own, started
// from a fresh folder that holds its configuration, spool, logs and the
// queues' output, listening on a socket inside that folder only (so that
// tests running side by side never share it). Its queues print with "file:"
// device URIs into the folder; as root a "cups-pdf" queue can be added too.
// Programs under test reach it through CUPS_SERVER=Socket().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testkit {

class PrintServer {
public:
    // Starts the scheduler; Started() tells whether it came up (Error() why
    // not).
    explicit PrintServer(const std::string& name);
    // Stops the scheduler by its process id.
    ~PrintServer();
    PrintServer(const PrintServer&) = delete;
    PrintServer& operator=(const PrintServer&) = delete;

    // Points this process's own CUPS calls at the server until it stops
    // (the programs started by a test get CUPS_SERVER instead).
    void UseInThisProcess() const;

    bool Started() const { return pid_ > 0 && error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Socket() const { return socket_; }
    const std::string& Folder() const { return folder_; }

    // An A4 PDF queue with 18-point side and 36-point top and bottom margins,
    // a colour or a monochrome device, printing into OutputFile(queue).
    bool AddQueue(const std::string& queue, bool colour);
    // A "cups-pdf" queue with the driver's own PPD (root only: its backend
    // runs only as root).
    bool AddCupsPdfQueue();
    bool SetDefault(const std::string& queue);
    std::string OutputFile(const std::string& queue) const;

    // The titles of the completed jobs, once there are at least count of
    // them or the time is up.
    std::vector<std::string> CompletedJobTitles(size_t count, std::chrono::seconds patience);

    // Every job the server knows, in order: its title and state (the IPP
    // job state: 3 pending ... 7 cancelled, 8 aborted, 9 completed).
    struct Job {
        std::string title;
        int state;
    };
    std::vector<Job> Jobs();

private:
    bool Admin(const std::vector<std::string>& args);

    std::string folder_;
    std::string socket_;
    std::string error_;
    pid_t pid_ = -1;
};

// Runs args[0] (looked up on PATH) with the arguments and the environment
// entries added, and waits for it; its exit status, or -1.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// A page rendered from a PDF file: RGB pixels, rows top-down.
struct RenderedPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return rgb.data() + 3 * (static_cast<size_t>(y) * width + x); }
};
// Renders the first page of pdf at dpi with pdftoppm; false when it cannot.
bool RenderPdfPage(const std::string& pdf, int dpi, RenderedPage* page);

}  // namespace testkit
