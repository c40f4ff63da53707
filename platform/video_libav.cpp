// The clip source over libavformat and libavcodec. A thread of the clip
// decodes one frame ahead of the player: it holds at most one finished frame
// (with its palette) until the player takes it, then decodes the next. Sound
// packets met on the way are decoded as well and gathered, packed, for the
// player to take.
//
// The programs do not link libav: its libraries and theirs (about a hundred)
// would be mapped at every start, before main, though only clips need them.
// They are loaded here with dlopen when the first clip opens, and the
// functions used are looked up into a table typed from libav's own
// declarations, so that a changed declaration fails to compile.
#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/file_io.h"
#include "platform/video_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
#include <libavutil/version.h>
}

namespace platform {

namespace {

// The functions used, each with the library it comes from.
#define BRELT_LIBAV_FUNCTIONS(X)            \
    X(format, avformat_open_input)          \
    X(format, avformat_find_stream_info)    \
    X(format, avformat_close_input)         \
    X(format, av_find_best_stream)          \
    X(format, av_find_input_format)         \
    X(format, av_read_frame)                \
    X(codec, avcodec_find_decoder)          \
    X(codec, avcodec_alloc_context3)        \
    X(codec, avcodec_parameters_to_context) \
    X(codec, avcodec_open2)                 \
    X(codec, avcodec_free_context)          \
    X(codec, avcodec_send_packet)           \
    X(codec, avcodec_receive_frame)         \
    X(codec, av_packet_alloc)               \
    X(codec, av_packet_free)                \
    X(codec, av_packet_unref)               \
    X(util, av_frame_alloc)                 \
    X(util, av_frame_free)                  \
    X(util, av_frame_unref)                 \
    X(util, av_log_set_level)               \
    X(util, av_get_packed_sample_fmt)       \
    X(util, av_sample_fmt_is_planar)

struct LibavFunctions {
#define BRELT_LIBAV_POINTER(library, name) decltype(&::name) name = nullptr;
    BRELT_LIBAV_FUNCTIONS(BRELT_LIBAV_POINTER)
#undef BRELT_LIBAV_POINTER
};

struct LibavHandles {
    void* util = nullptr;
    void* codec = nullptr;
    void* format = nullptr;
};

enum class LoadState { kNotTried, kLoaded, kFailed };

// The load is tried once, by the first clip (or the first question for the
// Smacker decoders); tests may ask for another one under other names.
std::mutex g_loadMutex;
LoadState g_loadState = LoadState::kNotTried;
LibavLibraryNames g_libraryNames = InstalledLibavLibraryNames();
// Filled by a load that succeeded, before any clip's thread starts; the
// libraries stay loaded until the process ends.
LibavFunctions g_av;

void CloseLibraries(LibavHandles& handles) {
    for (void* handle : {handles.format, handles.codec, handles.util})
        if (handle) dlclose(handle);
    handles = {};
}

// Loads the three libraries by name (each with its own dependencies) and
// looks up every function; false, with nothing left loaded, when a library or
// a function is missing, or libav lacks the Smacker decoders and demuxer.
bool LoadLibraries(const LibavLibraryNames& names) {
    LibavHandles handles;
    handles.util = dlopen(names.util.c_str(), RTLD_NOW | RTLD_LOCAL);
    handles.codec = handles.util ? dlopen(names.codec.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    handles.format = handles.codec ? dlopen(names.format.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handles.format) {
        CloseLibraries(handles);
        return false;
    }
    LibavFunctions found;
    bool complete = true;
#define BRELT_LIBAV_LOOKUP(library, name)                                               \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(handles.library, #name)); \
    complete = complete && found.name != nullptr;
    BRELT_LIBAV_FUNCTIONS(BRELT_LIBAV_LOOKUP)
#undef BRELT_LIBAV_LOOKUP
    if (!complete || !found.avcodec_find_decoder(AV_CODEC_ID_SMACKVIDEO) ||
        !found.avcodec_find_decoder(AV_CODEC_ID_SMACKAUDIO) || !found.av_find_input_format("smk")) {
        CloseLibraries(handles);
        return false;
    }
    g_av = found;
    return true;
}

// Whether libav is loaded, loading it on the first call.
bool LoadLibav() {
    std::lock_guard<std::mutex> lock(g_loadMutex);
    if (g_loadState == LoadState::kNotTried)
        g_loadState = LoadLibraries(g_libraryNames) ? LoadState::kLoaded : LoadState::kFailed;
    return g_loadState == LoadState::kLoaded;
}

bool LibavLoadFailed() {
    std::lock_guard<std::mutex> lock(g_loadMutex);
    return g_loadState == LoadState::kFailed;
}

// Sides beyond this are refused, so that a frame's byte count stays far
// inside what a 32-bit size and the target buffers can hold.
constexpr int kMaxClipSide = 8192;
// A Smacker file keeps its frame count at this offset of its header.
constexpr int kSmackerFrameCountOffset = 12;
constexpr int kSmackerHeaderBytes = 16;

struct FormatCloser {
    void operator()(AVFormatContext* f) const { g_av.avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { g_av.avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { g_av.av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { g_av.av_frame_free(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Whether path names a plain file that can be read. The demuxer opens its
// file blocking, so a FIFO in a clip's place is turned away here first.
bool PlainReadableFile(const std::string& path) {
    const int fd = FileOpen(path, FileOpenMode::kRead);
    if (fd < 0) return false;
    FileClose(fd);
    return true;
}

FormatPtr OpenFormat(const std::string& path) {
    if (!PlainReadableFile(path)) return nullptr;
    AVFormatContext* f = nullptr;
    if (g_av.avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    FormatPtr format(f);
    if (g_av.avformat_find_stream_info(f, nullptr) < 0) return nullptr;
    return format;
}

CodecPtr OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = g_av.avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    CodecPtr context(g_av.avcodec_alloc_context3(codec));
    if (!context || g_av.avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
    // One thread of our own decodes; the decoder adds none.
    context->thread_count = 1;
    if (g_av.avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

// The frame count of a Smacker file's header; -1 when it cannot be read.
int64_t SmackerHeaderFrameCount(const std::string& path) {
    const int fd = FileOpen(path, FileOpenMode::kRead);
    if (fd < 0) return -1;
    uint8_t header[kSmackerHeaderBytes];
    int error = 0;
    const int64_t got = FileRead(fd, header, sizeof header, &error);
    FileClose(fd);
    if (got != int64_t{sizeof header}) return -1;
    const uint8_t* p = header + kSmackerFrameCountOffset;
    return static_cast<int64_t>(p[0]) | (static_cast<int64_t>(p[1]) << 8) |
           (static_cast<int64_t>(p[2]) << 16) | (static_cast<int64_t>(p[3]) << 24);
}

// The video packets of the stream, counted by reading the file once.
int64_t CountVideoPackets(const std::string& path, int streamIndex) {
    FormatPtr format = OpenFormat(path);
    if (!format) return -1;
    PacketPtr packet(g_av.av_packet_alloc());
    if (!packet) return -1;
    int64_t count = 0;
    while (g_av.av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == streamIndex) ++count;
        g_av.av_packet_unref(packet.get());
    }
    return count;
}

class LibavSource final : public ClipSource {
public:
    ~LibavSource() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    bool Open(const std::string& path) {
        format_ = OpenFormat(path);
        if (!format_) return false;
        videoStream_ = g_av.av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoStream_ < 0) return false;
        const AVStream* stream = format_->streams[videoStream_];
        width_ = stream->codecpar->width;
        height_ = stream->codecpar->height;
        if (width_ <= 0 || height_ <= 0 || width_ > kMaxClipSide || height_ > kMaxClipSide) return false;
        video_ = OpenDecoder(stream);
        if (!video_) return false;

        // The demuxer of Smacker files can count a ring frame once more than
        // the clip shows: its header's count holds. Other files are counted.
        int64_t frames =
            std::strcmp(format_->iformat->name, "smk") == 0
                ? SmackerHeaderFrameCount(path)
                : (stream->nb_frames > 0 ? stream->nb_frames : CountVideoPackets(path, videoStream_));
        if (frames <= 0) return false;
        frameCount_ = static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));

        OpenSound();
        packet_.reset(g_av.av_packet_alloc());
        decoded_.reset(g_av.av_frame_alloc());
        if (!packet_ || !decoded_) return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    int32_t FrameCount() const override { return frameCount_; }

    bool ReadFrame(std::vector<uint8_t>& pixels, uint8_t* palette) override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_ || finished_; });
        if (!ready_) return false;
        std::swap(pixels, slot_);
        std::memcpy(palette, slotPalette_, kClipPaletteBytes);
        ready_ = false;
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    bool TakeSound(AudioFormat* format, std::vector<uint8_t>& out) override {
        if (!audio_) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        *format = soundFormat_;
        out.insert(out.end(), sound_.begin(), sound_.end());
        sound_.clear();
        return true;
    }

private:
    // The clip's first sound stream, when its samples are 8 or 16 bits.
    void OpenSound() {
        audioStream_ =
            g_av.av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, videoStream_, nullptr, 0);
        if (audioStream_ < 0) return;
        audio_ = OpenDecoder(format_->streams[audioStream_]);
        if (!audio_) return;
        const int channels = audio_->ch_layout.nb_channels;
        const AVSampleFormat packed = g_av.av_get_packed_sample_fmt(audio_->sample_fmt);
        soundFormat_ = {static_cast<uint32_t>(std::max(audio_->sample_rate, 0)),
                        static_cast<uint16_t>(channels),
                        static_cast<uint16_t>(packed == AV_SAMPLE_FMT_U8 ? 8 : 16)};
        if ((packed != AV_SAMPLE_FMT_U8 && packed != AV_SAMPLE_FMT_S16) || channels < 1 || channels > 2 ||
            !soundFormat_.IsValid())
            audio_.reset();
    }

    // The decoding thread: a frame whenever the slot is empty, until the
    // clip's frames are done, an error stops it, or the clip closes.
    void Run() {
        std::vector<uint8_t> pixels;
        uint8_t palette[kClipPaletteBytes];
        for (int32_t n = 0; n < frameCount_; ++n) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return !ready_ || stop_; });
                if (stop_) break;
            }
            if (!DecodeFrame(pixels, palette)) break;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                std::swap(slot_, pixels);
                std::memcpy(slotPalette_, palette, sizeof palette);
                ready_ = true;
            }
            changed_.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    // Feeds packets to the decoders until a video frame comes out.
    bool DecodeFrame(std::vector<uint8_t>& pixels, uint8_t* palette) {
        for (;;) {
            const int got = g_av.avcodec_receive_frame(video_.get(), decoded_.get());
            if (got == 0) {
                const bool ok = TakeFrame(pixels, palette);
                g_av.av_frame_unref(decoded_.get());
                return ok;
            }
            if (got != AVERROR(EAGAIN) || drained_) return false;
            if (g_av.av_read_frame(format_.get(), packet_.get()) < 0) {
                // The end of the file: what the decoder still holds comes out.
                drained_ = true;
                g_av.avcodec_send_packet(video_.get(), nullptr);
                continue;
            }
            int sent = 0;
            if (packet_->stream_index == videoStream_) {
                sent = g_av.avcodec_send_packet(video_.get(), packet_.get());
            } else if (audio_ && packet_->stream_index == audioStream_) {
                DecodeSound();
            }
            g_av.av_packet_unref(packet_.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
        }
    }

    // An 8-bit frame of the clip's size, rows packed, and its palette.
    bool TakeFrame(std::vector<uint8_t>& pixels, uint8_t* palette) {
        const AVFrame* f = decoded_.get();
        if (f->format != AV_PIX_FMT_PAL8 || f->width != width_ || f->height != height_ || !f->data[0] ||
            !f->data[1])
            return false;
        pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        for (int y = 0; y < height_; ++y)
            std::memcpy(pixels.data() + static_cast<size_t>(y) * width_,
                        f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0], static_cast<size_t>(width_));
        // Each entry is a 32-bit word 0xAARRGGBB in the machine's order.
        for (int i = 0; i < 256; ++i) {
            uint32_t argb;
            std::memcpy(&argb, f->data[1] + 4 * i, 4);
            palette[3 * i] = static_cast<uint8_t>(argb >> 16);
            palette[3 * i + 1] = static_cast<uint8_t>(argb >> 8);
            palette[3 * i + 2] = static_cast<uint8_t>(argb);
        }
        return true;
    }

    // The samples of a sound packet, interleaved, onto the gathered sound. A
    // sound packet that does not decode is skipped: the picture goes on.
    void DecodeSound() {
        if (g_av.avcodec_send_packet(audio_.get(), packet_.get()) < 0) return;
        FramePtr frame(g_av.av_frame_alloc());
        if (!frame) return;
        const int bytes = soundFormat_.bits / 8;
        const int channels = soundFormat_.channels;
        const bool planar = g_av.av_sample_fmt_is_planar(audio_->sample_fmt) != 0;
        while (g_av.avcodec_receive_frame(audio_.get(), frame.get()) == 0) {
            if (frame->ch_layout.nb_channels != channels || frame->format != audio_->sample_fmt) {
                g_av.av_frame_unref(frame.get());
                continue;
            }
            std::vector<uint8_t> packed(static_cast<size_t>(frame->nb_samples) * bytes * channels);
            for (int s = 0; s < frame->nb_samples; ++s)
                for (int c = 0; c < channels; ++c) {
                    const uint8_t* from =
                        planar ? frame->extended_data[c] + static_cast<ptrdiff_t>(s) * bytes
                               : frame->extended_data[0] + static_cast<ptrdiff_t>(s * channels + c) * bytes;
                    std::memcpy(packed.data() + static_cast<size_t>(s * channels + c) * bytes, from, bytes);
                }
            g_av.av_frame_unref(frame.get());
            std::lock_guard<std::mutex> lock(mutex_);
            sound_.insert(sound_.end(), packed.begin(), packed.end());
        }
    }

    FormatPtr format_;
    CodecPtr video_;
    CodecPtr audio_;
    PacketPtr packet_;
    FramePtr decoded_;
    int videoStream_ = -1;
    int audioStream_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t frameCount_ = 0;
    bool drained_ = false;
    AudioFormat soundFormat_;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool finished_ = false;
    bool stop_ = false;
    std::vector<uint8_t> slot_;
    uint8_t slotPalette_[kClipPaletteBytes] = {};
    std::vector<uint8_t> sound_;
};

class Libav final : public VideoLibrary {
public:
    // Before the first clip nothing is loaded, so that a start does not pay
    // for libav: clips count as playable until a load has failed.
    bool Available() override { return !LibavLoadFailed(); }
    std::unique_ptr<ClipSource> Open(const std::string& path) override {
        if (!LoadLibav()) return nullptr;
        // libav's own messages about a broken file are not ours to print.
        g_av.av_log_set_level(AV_LOG_QUIET);
        auto source = std::make_unique<LibavSource>();
        if (!source->Open(path)) return nullptr;
        return source;
    }
};

}  // namespace

LibavLibraryNames InstalledLibavLibraryNames() {
    return {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
            "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
}

void SetLibavLibraryNames(const LibavLibraryNames& names) {
    std::lock_guard<std::mutex> lock(g_loadMutex);
    g_libraryNames = names;
    g_loadState = LoadState::kNotTried;
}

bool LibavHasSmackerDecoders() {
    return LoadLibav();
}

VideoLibrary& LibavVideoLibrary() {
    static Libav library;
    return library;
}

}  // namespace platform
