/*
 * Runs a cupsd of the test's own. The constructor writes its configuration into a fresh temporary
 * folder, starts it in the foreground and waits for its socket file; the destructor stops it.
 * Queues are set up by running lpadmin with CUPS_SERVER naming that socket, while the job queries
 * connect to the same socket through the CUPS library. RenderPdfPage turns a queue's PDF output
 * into RGB pixels with pdftoppm. Started() should be checked before adding queues.
 */
#include "testkit/print_server.h"

#include <cups/cups.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testkit/test_env.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

// How long the constructor polls for the scheduler's socket file before giving up.
constexpr auto kStartPatience = std::chrono::seconds(10);
constexpr char kCupsd[] = "/usr/sbin/cupsd";
constexpr char kCupsPdfPpd[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Truncates the file and writes in binary mode; nothing reports a failure, which shows up only
// when cupsd or lpadmin reads the file.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The scheduler runs its filters as user lp: the folder and the folders
// above it must let it through.
void MakeReachable(const fs::path& folder) {
    // Walks from the folder up to, but not including, the root: for /tmp/a/cups_x it checks
    // cups_x, /tmp/a and /tmp. Only folders lacking the others-execute bit gain read and execute
    // for group and others (0055); paths that stat cannot read are skipped.
    for (fs::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        struct stat st{};
        if (::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) ::chmod(p.c_str(), st.st_mode | 0055);
    }
}

// The test queues' PPD: an A4 PDF printer whose PDF goes out as it comes
// from the scheduler's PDF-to-PDF filter.
std::string QueuePpd(bool colour) {
    // The colour flag only picks the model name and the ColorDevice and DefaultColorSpace lines;
    // the page is 595 x 842 points.
    std::string name = colour ? "Brelt Test PDF Colour" : "Brelt Test PDF Mono";
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"BRELTPDF.PPD\"\n"
           "*Manufacturer: \"Brelt\"\n"
           "*Product: \"(Brelt Test PDF)\"\n"
           "*ModelName: \"" + name + "\"\n"
           "*ShortNickName: \"" + name + "\"\n"
           "*NickName: \"" + name + "\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n" +
           (colour ? "*ColorDevice: True\n*DefaultColorSpace: RGB\n" : "*ColorDevice: False\n*DefaultColorSpace: Gray\n") +
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n"
           "*TTRasterizer: Type42\n"
           "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
           "*DefaultResolution: 300dpi\n"
           "*OpenUI *PageSize/Media Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: A4\n"
           "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: A4\n"
           "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: A4\n"
           "*ImageableArea A4/A4: \"18 36 577 806\"\n"
           "*DefaultPaperDimension: A4\n"
           "*PaperDimension A4/A4: \"595 842\"\n";
}

}  // namespace

// Environment entries are set in the child only, each split at its first '=': "A=b=c" sets A to
// "b=c", and an entry without '=' is ignored. An exec failure exits with 127, which the parent
// returns like any other status. Empty args, a failed fork or wait, or a death by signal give -1.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    if (args.empty()) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) {
            const size_t eq = e.find('=');
            if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        // execvp takes non-const char pointers, so the arguments are copied into strings the child
        // can hand out.
        std::vector<std::string> copies(args);
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

PrintServer::PrintServer(const std::string& name) {
    const fs::path folder = MakeTempDir("cups_" + name);
    folder_ = folder.string();
    socket_ = (folder / "cups.sock").string();
    for (const char* sub : {"spool", "tmp", "cache", "state", "log", "ppd", "out"}) fs::create_directories(folder / sub);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    MakeReachable(folder);
    // The output folder is written by whatever user the scheduler prints as,
    // the temporary one by the filters (user lp), as the system's own is.
    fs::permissions(folder / "out", fs::perms::all);
    fs::permissions(folder / "tmp", fs::perms::all | fs::perms::sticky_bit);
    // With a path after Listen, cupsd takes a local domain socket; the location and policy
    // sections put no limit on any request.
    WriteText(folder / "cupsd.conf",
              "Listen " + socket_ +
                  "\n"
                  "Browsing No\n"
                  "BrowseLocalProtocols none\n"
                  "WebInterface No\n"
                  "LogLevel warn\n"
                  "DefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    const std::string f = folder_;
    // Every directory and log of the scheduler lies inside the folder; FileDevice Yes lets the
    // file: device URIs of AddQueue be used.
    WriteText(folder / "cups-files.conf", "ServerRoot " + f + "\nRequestRoot " + f + "/spool\nTempDir " + f +
                                              "/tmp\nCacheDir " + f + "/cache\nStateDir " + f + "/state\nErrorLog " +
                                              f + "/log/error_log\nAccessLog " + f + "/log/access_log\nPageLog " + f +
                                              "/log/page_log\nPrintcap " + f + "/printcap\nFileDevice Yes\n");
    if (::access(kCupsd, X_OK) != 0) {
        error_ = "no scheduler at " + std::string(kCupsd);
        return;
    }
    // With -f, cupsd stays in the foreground, so pid_ remains the scheduler's own process and the
    // destructor's signal reaches it.
    pid_ = fork();
    if (pid_ == 0) {
        // Stopped with the test even when the test ends without its
        // clean-up (a crash, a kill).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const std::string conf = f + "/cupsd.conf", files = f + "/cups-files.conf";
        const std::string out = f + "/log/cupsd.out";
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(out.c_str(), "a", stderr);
        execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) {
        error_ = "cannot start the scheduler";
        return;
    }
    // Polls every 20 ms. A child that has already exited is reaped and pid_ cleared. On a timeout
    // pid_ is kept, so the destructor still stops the scheduler even though Started() is false.
    for (auto end = std::chrono::steady_clock::now() + kStartPatience;;) {
        if (fs::exists(socket_)) break;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "the scheduler ended at its start";
            return;
        }
        if (std::chrono::steady_clock::now() > end) {
            error_ = "the scheduler's socket did not appear";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PrintServer::UseInThisProcess() const {
    cupsSetServer(socket_.c_str());
}

// cupsSetServer is reset even when no scheduler ran. pid_ is -1 when none was forked or it was
// already reaped; otherwise the wait after SIGTERM blocks until the scheduler has gone.
PrintServer::~PrintServer() {
    // Back to the server the environment names.
    cupsSetServer(nullptr);
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

// lpadmin is found on PATH and reaches this scheduler only through CUPS_SERVER; any exit status
// but 0, or -1 from RunProgram, gives false.
bool PrintServer::Admin(const std::vector<std::string>& args) {
    std::vector<std::string> all{"lpadmin"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, {"CUPS_SERVER=" + socket_}) == 0;
}

std::string PrintServer::OutputFile(const std::string& queue) const {
    return folder_ + "/out/" + queue + ".pdf";
}

bool PrintServer::AddQueue(const std::string& queue, bool colour) {
    const std::string ppd = folder_ + "/" + queue + ".ppd";
    WriteText(ppd, QueuePpd(colour));
    return Admin({"-p", queue, "-E", "-v", "file://" + OutputFile(queue), "-P", ppd});
}

bool PrintServer::AddCupsPdfQueue() {
    // Without root or a readable driver PPD, it answers false without running lpadmin.
    if (::geteuid() != 0 || ::access(kCupsPdfPpd, R_OK) != 0) return false;
    // A4 like the other queues, whatever the locale would make the default.
    return Admin({"-p", "cups-pdf", "-E", "-v", "cups-pdf:/", "-P", kCupsPdfPpd, "-o", "media-default=iso_a4_210x297mm"});
}

bool PrintServer::SetDefault(const std::string& queue) {
    return Admin({"-d", queue});
}

// The host is the socket path (port 0, no encryption, blocking, 10-second timeout). Each round,
// every 50 ms, replaces the list, so the answer is the last round's: fewer than count when time
// ran out, or empty when the connection fails. Cancelled or aborted jobs that the query returns
// are dropped by the state test.
std::vector<std::string> PrintServer::CompletedJobTitles(size_t count, std::chrono::seconds patience) {
    std::vector<std::string> titles;
    http_t* http =
        httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (!http) return titles;
    for (auto end = std::chrono::steady_clock::now() + patience;;) {
        titles.clear();
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_COMPLETED);
        for (int i = 0; i < n; ++i)
            if (jobs[i].state == IPP_JSTATE_COMPLETED) titles.push_back(jobs[i].title ? jobs[i].title : "");
        cupsFreeJobs(n, jobs);
        if (titles.size() >= count || std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    httpClose(http);
    return titles;
}

std::vector<PrintServer::Job> PrintServer::Jobs() {
    std::vector<Job> all;
    http_t* http =
        httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (!http) return all;
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < n; ++i) all.push_back({jobs[i].title ? jobs[i].title : "", static_cast<int>(jobs[i].state)});
    cupsFreeJobs(n, jobs);
    httpClose(http);
    return all;
}

// -singlefile makes pdftoppm write prefix.ppm without a page number. Only 8-bit binary PPM (P6,
// maximum 255) is accepted, and in.get() skips the single byte ending the header. A 100 x 50 page
// needs 15000 bytes; a shorter file gives false with page already resized.
bool RenderPdfPage(const std::string& pdf, int dpi, RenderedPage* page) {
    const std::string prefix = MakeTempDir("pdf_render") + "/page";
    if (RunProgram({"pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-singlefile", pdf, prefix}) != 0)
        return false;
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if (magic != "P6" || width <= 0 || height <= 0 || maxValue != 255) return false;
    page->width = width;
    page->height = height;
    page->rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    in.read(reinterpret_cast<char*>(page->rgb.data()), static_cast<std::streamsize>(page->rgb.size()));
    return static_cast<size_t>(in.gcount()) == page->rgb.size();
}

}  // namespace testkit
