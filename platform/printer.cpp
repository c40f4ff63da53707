#include "platform/printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace platform {
namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kHundredthsMmPerInch = 2540.0;
// A4 in hundredths of a millimetre.
constexpr int kA4Width = 21000;
constexpr int kA4Length = 29700;
constexpr int kFileDpi = 300;
constexpr int kDefaultDpi = 300;
constexpr int kColourBits = 24;
constexpr int kMonoBits = 1;
constexpr uint32_t kWhite = 0xFFFFFF;
// The page goes out in pieces of at most this many bytes, the abort
// procedure asked before each.
constexpr size_t kChunkBytes = 64 * 1024;
// How long a connection to the print server may take to open.
constexpr int kConnectMs = 30000;

// Where the PDF bytes of a job go.
class JobSink {
public:
    virtual ~JobSink() = default;
    virtual bool Begin(std::string_view documentName) = 0;
    virtual bool Write(const uint8_t* data, size_t size) = 0;
    virtual bool Finish() = 0;
    // The job was begun and will not be finished.
    virtual void Cancel() = 0;
};

// The paper in the job's orientation, in hundredths of a millimetre, with its
// margins.
struct Paper {
    int width = kA4Width, length = kA4Length;
    int left = 0, top = 0, right = 0, bottom = 0;
};

Paper Oriented(Paper p, int orientation) {
    if (orientation != kLandscape) return p;
    // The sheet turned a quarter clockwise under the page, so that the page
    // lies on it turned a quarter counter-clockwise: the sheet's left edge is
    // the page's top, its bottom the page's left.
    return Paper{p.length, p.width, p.bottom, p.left, p.top, p.right};
}

double ToPoints(int hundredthsMm) {
    return hundredthsMm * kPointsPerInch / kHundredthsMmPerInch;
}

int ToPixels(int hundredthsMm, int dpi) {
    return static_cast<int>(static_cast<int64_t>(hundredthsMm) * dpi / 2540);
}

// The pixel memory of printed pictures, kept for the next job once cairo
// lets go of it: a picture printed again reuses it instead of having fresh
// pages mapped (and faulted in) for it each time. At most kSpareBuffers are
// kept.
constexpr size_t kSpareBuffers = 2;

struct PixelBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

std::mutex g_spareLock;
std::vector<PixelBuffer> g_spare;
const cairo_user_data_key_t kBufferKey{};

PixelBuffer TakeBuffer(size_t size) {
    {
        std::lock_guard<std::mutex> lock(g_spareLock);
        for (auto it = g_spare.begin(); it != g_spare.end(); ++it) {
            if (it->size < size) continue;
            PixelBuffer buffer = std::move(*it);
            g_spare.erase(it);
            return buffer;
        }
    }
    return PixelBuffer{std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]), size};
}

// Called by cairo when the image surface over the buffer is destroyed.
void GiveBackBuffer(void* data) {
    std::unique_ptr<PixelBuffer> buffer(static_cast<PixelBuffer*>(data));
    std::lock_guard<std::mutex> lock(g_spareLock);
    g_spare.push_back(std::move(*buffer));
    if (g_spare.size() > kSpareBuffers) g_spare.erase(g_spare.begin());
}

// A fresh RGB24 image of the size over spare or new memory; nullptr on
// failure. The memory goes back to the spares when cairo destroys the image.
cairo_surface_t* NewImage(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride <= 0) return nullptr;
    auto buffer = std::make_unique<PixelBuffer>(TakeBuffer(static_cast<size_t>(stride) * static_cast<size_t>(height)));
    if (!buffer->bytes) return nullptr;
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(buffer->bytes.get(), CAIRO_FORMAT_RGB24, width, height, stride);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(image, &kBufferKey, buffer.get(), GiveBackBuffer) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    buffer.release();
    cairo_surface_flush(image);
    return image;
}

// A printer whose page is a one-page cairo PDF document.
class CairoPrinter : public PrinterDevice {
public:
    CairoPrinter(std::unique_ptr<JobSink> sink, const Paper& paper, int dpiX, int dpiY, int colourBits)
        : sink_(std::move(sink)), paper_(paper) {
        caps_.pageWidth = ToPixels(paper.width - paper.left - paper.right, dpiX);
        caps_.pageHeight = ToPixels(paper.length - paper.top - paper.bottom, dpiY);
        caps_.dpiX = dpiX;
        caps_.dpiY = dpiY;
        caps_.colourBits = colourBits;
    }

    ~CairoPrinter() override {
        if (cr_) cairo_destroy(cr_);
        if (surface_) {
            // Finishing writes into the buffer, which is dropped.
            cairo_surface_finish(surface_);
            cairo_surface_destroy(surface_);
        }
        DropImages();
        if (begun_ && !ended_) sink_->Cancel();
    }

    PrinterCaps Caps() const override { return caps_; }

    int SetAbortProc(PrintAbortProc proc) override {
        abort_ = std::move(proc);
        return 1;
    }

    int StartDoc(std::string_view documentName) override {
        if (begun_) return -1;
        surface_ = cairo_pdf_surface_create_for_stream(Collect, this, ToPoints(paper_.width),
                                                       ToPoints(paper_.length));
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return -1;
        cr_ = cairo_create(surface_);
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return -1;
        if (!sink_->Begin(documentName)) return -1;
        begun_ = true;
        return 1;
    }

    int StartPage() override { return begun_ && !pageDone_ ? 1 : -1; }

    bool StretchDib(const PrintRect& dest, const PrintRect& source, const DibView& picture) override {
        if (!cr_ || pageDone_) return false;
        if (picture.bitsPerPixel != 8 || !picture.bits) return false;
        if (dest.width <= 0 || dest.height <= 0 || source.width <= 0 || source.height <= 0) return true;
        cairo_surface_t* image = NewImage(source.width, source.height);
        if (!image) return false;
        // Each colour index as cairo's pixel; indexes beyond the entries are
        // black.
        uint32_t lookup[256] = {};
        for (int i = 0; i < std::min(picture.colourCount, 256); ++i) {
            const uint8_t* e = picture.colours + 4 * i;
            lookup[i] = (static_cast<uint32_t>(e[2]) << 16) | (static_cast<uint32_t>(e[1]) << 8) | e[0];
        }
        uint8_t* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        // The columns of the picture inside the source, counted from the
        // source's left edge; what lies outside the picture is paper white.
        const int first = std::clamp(-source.x, 0, source.width);
        const int last = std::clamp(picture.width - source.x, first, source.width);
        for (int r = 0; r < source.height; ++r) {
            auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(r) * static_cast<size_t>(stride));
            // Rows are stored bottom-up: the top row shown is the last one.
            const int stored = source.y + source.height - 1 - r;
            if (stored < 0 || stored >= picture.height) {
                std::fill(out, out + source.width, kWhite);
                continue;
            }
            const uint8_t* row = picture.bits + static_cast<size_t>(stored) * static_cast<size_t>(picture.stride);
            std::fill(out, out + first, kWhite);
            for (int x = first; x < last; ++x) out[x] = lookup[row[x + source.x]];
            std::fill(out + last, out + source.width, kWhite);
        }
        cairo_surface_mark_dirty(image);
        // Kept until the page is finished: the document embeds it from
        // there, instead of taking a copy of it now.
        images_.push_back(image);

        const double sx = kPointsPerInch / caps_.dpiX, sy = kPointsPerInch / caps_.dpiY;
        const double left = ToPoints(paper_.left), top = ToPoints(paper_.top);
        cairo_save(cr_);
        cairo_rectangle(cr_, left + dest.x * sx, top + dest.y * sy, dest.width * sx, dest.height * sy);
        cairo_clip(cr_);
        cairo_translate(cr_, left + dest.x * sx, top + dest.y * sy);
        cairo_scale(cr_, dest.width * sx / source.width, dest.height * sy / source.height);
        cairo_set_source_surface(cr_, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
        cairo_paint(cr_);
        cairo_restore(cr_);
        return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
    }

    // The page is the whole document: it is finished here and sent.
    int EndPage() override {
        if (!cr_ || pageDone_) return -1;
        pageDone_ = true;
        cairo_destroy(cr_);
        cr_ = nullptr;
        cairo_surface_finish(surface_);
        const bool made = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        DropImages();
        if (!made) return -1;
        for (size_t at = 0; at < bytes_.size(); at += kChunkBytes) {
            if (abort_ && !abort_()) return -1;
            if (!sink_->Write(bytes_.data() + at, std::min(kChunkBytes, bytes_.size() - at))) return -1;
        }
        return 1;
    }

    int EndDoc() override {
        if (!begun_ || ended_ || !pageDone_) return -1;
        if (!sink_->Finish()) return -1;
        ended_ = true;
        return 1;
    }

private:
    // The images of the page, kept until it is finished, then handed back.
    void DropImages() {
        for (cairo_surface_t* image : images_) cairo_surface_destroy(image);
        images_.clear();
    }

    static cairo_status_t Collect(void* self, const unsigned char* data, unsigned int length) {
        auto* p = static_cast<CairoPrinter*>(self);
        p->bytes_.insert(p->bytes_.end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    }

    std::unique_ptr<JobSink> sink_;
    Paper paper_;
    PrinterCaps caps_;
    PrintAbortProc abort_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::vector<uint8_t> bytes_;
    std::vector<cairo_surface_t*> images_;
    bool begun_ = false;
    bool pageDone_ = false;
    bool ended_ = false;
};

// ---- A file, or memory ----

class FileSink : public JobSink {
public:
    explicit FileSink(std::string path) : path_(std::move(path)) {}
    ~FileSink() override {
        if (file_) std::fclose(file_);
    }
    bool Begin(std::string_view) override {
        file_ = std::fopen(path_.c_str(), "wb");
        return file_ != nullptr;
    }
    bool Write(const uint8_t* data, size_t size) override { return std::fwrite(data, 1, size, file_) == size; }
    bool Finish() override {
        const bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }
    void Cancel() override {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        std::remove(path_.c_str());
    }

private:
    std::string path_;
    FILE* file_ = nullptr;
};

class MemorySink : public JobSink {
public:
    explicit MemorySink(std::vector<uint8_t>* out) : out_(out) {}
    bool Begin(std::string_view) override {
        out_->clear();
        return true;
    }
    bool Write(const uint8_t* data, size_t size) override {
        out_->insert(out_->end(), data, data + size);
        return true;
    }
    bool Finish() override { return true; }
    void Cancel() override { out_->clear(); }

private:
    std::vector<uint8_t>* out_;
};

const char* PrintFilePath() {
    const char* path = std::getenv("BRELT_PRINT_FILE");
    return path && *path ? path : nullptr;
}

bool FileDefaultPrinter(PrinterChoice* choice) {
    choice->name = "file";
    choice->instance.clear();
    return true;
}

std::unique_ptr<PrinterDevice> OpenFileChoice(const PrinterChoice& choice) {
    const char* path = PrintFilePath();
    if (!path) return nullptr;
    return OpenFilePrinter(path, choice.orientation);
}

std::vector<PrinterChoice> FileList() {
    PrinterChoice choice;
    FileDefaultPrinter(&choice);
    return {choice};
}

const PrinterBackend kFilePrinters = {FileDefaultPrinter, OpenFileChoice, FileList};

// ---- CUPS ----

// A game has no terminal to ask for a password on: a server that wants one
// gets none, and the job fails.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

void RefusePasswords() {
    cupsSetPasswordCB2(NoPassword, nullptr);
}

// A connection of our own to the print server the destinations come from
// (CUPS_SERVER, the client settings, else the local one), which forwards jobs
// for remote queues itself.
http_t* ConnectToServer() {
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
}

// The destination and its connection, shared by the printer and its sink.
struct CupsDest {
    cups_dest_t* dest = nullptr;
    http_t* http = nullptr;
    cups_dinfo_t* info = nullptr;

    ~CupsDest() {
        if (info) cupsFreeDestInfo(info);
        if (http) httpClose(http);
        if (dest) cupsFreeDests(1, dest);
    }
};

class CupsSink : public JobSink {
public:
    explicit CupsSink(std::unique_ptr<CupsDest> d) : d_(std::move(d)) {}

    bool Begin(std::string_view documentName) override {
        std::string name(documentName);
        if (cupsCreateDestJob(d_->http, d_->dest, d_->info, &job_, name.c_str(), 0, nullptr) > IPP_STATUS_OK_CONFLICTING ||
            job_ <= 0)
            return false;
        sending_ = cupsStartDestDocument(d_->http, d_->dest, d_->info, job_, name.c_str(), CUPS_FORMAT_PDF, 0,
                                         nullptr, 1) == HTTP_STATUS_CONTINUE;
        if (!sending_) CancelJob();
        return sending_;
    }

    bool Write(const uint8_t* data, size_t size) override {
        return cupsWriteRequestData(d_->http, reinterpret_cast<const char*>(data), size) == HTTP_STATUS_CONTINUE;
    }

    bool Finish() override {
        sending_ = false;
        return cupsFinishDestDocument(d_->http, d_->dest, d_->info) <= IPP_STATUS_OK_CONFLICTING;
    }

    void Cancel() override { CancelJob(); }

private:
    void CancelJob() {
        if (job_ <= 0) return;
        if (sending_) {
            // The connection is inside the document's request: it is dropped,
            // and the cancel goes on a new one.
            httpClose(d_->http);
            d_->http = ConnectToServer();
            sending_ = false;
        }
        if (d_->http) cupsCancelDestJob(d_->http, d_->dest, job_);
        job_ = 0;
    }

    std::unique_ptr<CupsDest> d_;
    int job_ = 0;
    bool sending_ = false;
};

bool CupsDefaultPrinter(PrinterChoice* choice) {
    RefusePasswords();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) return false;
    choice->name = dest->name ? dest->name : "";
    choice->instance = dest->instance ? dest->instance : "";
    cupsFreeDests(1, dest);
    return !choice->name.empty();
}

// The printer's resolution in dots per inch, 300 when it names none.
void CupsResolution(const CupsDest& d, int* dpiX, int* dpiY) {
    *dpiX = *dpiY = kDefaultDpi;
    ipp_attribute_t* attr = cupsFindDestDefault(d.http, d.dest, d.info, "printer-resolution");
    if (!attr || ippGetValueTag(attr) != IPP_TAG_RESOLUTION) return;
    ipp_res_t units = IPP_RES_PER_INCH;
    int y = 0;
    int x = ippGetResolution(attr, 0, &y, &units);
    if (units == IPP_RES_PER_CM) {
        x = static_cast<int>(x * 2.54 + 0.5);
        y = static_cast<int>(y * 2.54 + 0.5);
    }
    if (x > 0 && y > 0) {
        *dpiX = x;
        *dpiY = y;
    }
}

std::unique_ptr<PrinterDevice> OpenCupsPrinter(const PrinterChoice& choice) {
    if (choice.name.empty()) return nullptr;
    RefusePasswords();
    auto d = std::make_unique<CupsDest>();
    d->dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, choice.name.c_str(),
                               choice.instance.empty() ? nullptr : choice.instance.c_str());
    if (!d->dest) return nullptr;
    d->http = ConnectToServer();
    if (!d->http) return nullptr;
    d->info = cupsCopyDestInfo(d->http, d->dest);
    if (!d->info) return nullptr;
    Paper paper;
    cups_size_t size{};
    if (cupsGetDestMediaDefault(d->http, d->dest, d->info, CUPS_MEDIA_FLAGS_DEFAULT, &size) && size.width > 0 &&
        size.length > 0 && size.left + size.right < size.width && size.top + size.bottom < size.length)
        paper = Paper{size.width, size.length, size.left, size.top, size.right, size.bottom};
    int dpiX = 0, dpiY = 0;
    CupsResolution(*d, &dpiX, &dpiY);
    ipp_attribute_t* modes = cupsFindDestSupported(d->http, d->dest, d->info, "print-color-mode");
    const int colourBits = modes && ippContainsString(modes, "color") ? kColourBits : kMonoBits;
    return std::make_unique<CairoPrinter>(std::make_unique<CupsSink>(std::move(d)), Oriented(paper, choice.orientation),
                                          dpiX, dpiY, colourBits);
}

std::vector<PrinterChoice> CupsList() {
    RefusePasswords();
    std::vector<PrinterChoice> all;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i)
        if (dests[i].name) all.push_back({dests[i].name, dests[i].instance ? dests[i].instance : "", kPortrait});
    cupsFreeDests(count, dests);
    return all;
}

const PrinterBackend kCupsPrinters = {CupsDefaultPrinter, OpenCupsPrinter, CupsList};

const PrinterBackend* g_installed = nullptr;

}  // namespace

const PrinterBackend& CupsPrinters() {
    return kCupsPrinters;
}

std::unique_ptr<PrinterDevice> OpenFilePrinter(const std::string& path, int orientation) {
    return std::make_unique<CairoPrinter>(std::make_unique<FileSink>(path), Oriented(Paper{}, orientation), kFileDpi,
                                          kFileDpi, kColourBits);
}

std::unique_ptr<PrinterDevice> OpenMemoryPrinter(std::vector<uint8_t>* out, int orientation) {
    return std::make_unique<CairoPrinter>(std::make_unique<MemorySink>(out), Oriented(Paper{}, orientation), kFileDpi,
                                          kFileDpi, kColourBits);
}

const PrinterBackend& Printers() {
    if (g_installed) return *g_installed;
    return PrintFilePath() ? kFilePrinters : kCupsPrinters;
}

const PrinterBackend* SetPrinterBackend(const PrinterBackend* backend) {
    const PrinterBackend* old = g_installed;
    g_installed = backend;
    return old;
}

}  // namespace platform
