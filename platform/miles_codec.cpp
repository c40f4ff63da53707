// The memory loader's decoder of compressed RIFF WAVE data: IMA ADPCM,
// Microsoft ADPCM, mu-law, A-law and MP3 through libavcodec, into 16-bit PCM.
// The container is read by our own reader (every chunk inside the image);
// libavcodec only sees the format's fields and the "data" chunk's bytes.
//
// As for video clips, the programs do not link libav: libavutil and
// libavcodec are loaded with dlopen by the first compressed sound, and the
// functions used are looked up into a table typed from libav's declarations.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/miles.h"
#include "platform/video_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace platform {

namespace {

#define BRELT_WAVE_CODEC_FUNCTIONS(X) \
    X(codec, avcodec_find_decoder)    \
    X(codec, avcodec_alloc_context3)  \
    X(codec, avcodec_open2)           \
    X(codec, avcodec_free_context)    \
    X(codec, avcodec_send_packet)     \
    X(codec, avcodec_receive_frame)   \
    X(codec, av_packet_alloc)         \
    X(codec, av_packet_free)          \
    X(codec, av_packet_unref)         \
    X(codec, av_parser_init)          \
    X(codec, av_parser_parse2)        \
    X(codec, av_parser_close)         \
    X(util, av_frame_alloc)           \
    X(util, av_frame_free)            \
    X(util, av_log_set_level)         \
    X(util, av_mallocz)               \
    X(util, av_buffer_alloc)          \
    X(util, av_buffer_ref)            \
    X(util, av_buffer_unref)          \
    X(util, av_channel_layout_default)

struct CodecFunctions {
#define BRELT_WAVE_CODEC_POINTER(library, name) decltype(&::name) name = nullptr;
    BRELT_WAVE_CODEC_FUNCTIONS(BRELT_WAVE_CODEC_POINTER)
#undef BRELT_WAVE_CODEC_POINTER
};

std::once_flag g_loadOnce;
bool g_loaded = false;
// Filled once by a load that succeeded; the libraries then stay loaded
// until the process ends.
CodecFunctions g_av;

void LoadCodecLibraries() {
    const LibavLibraryNames names = InstalledLibavLibraryNames();
    void* util = dlopen(names.util.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* codec = util ? dlopen(names.codec.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    CodecFunctions found;
    bool complete = codec != nullptr;
    if (complete) {
#define BRELT_WAVE_CODEC_LOOKUP(library, name)                                  \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(library, #name)); \
    complete = complete && found.name != nullptr;
        BRELT_WAVE_CODEC_FUNCTIONS(BRELT_WAVE_CODEC_LOOKUP)
#undef BRELT_WAVE_CODEC_LOOKUP
    }
    if (!complete) {
        if (codec) dlclose(codec);
        if (util) dlclose(util);
        return;
    }
    // libav's own messages about broken data are not ours to print.
    found.av_log_set_level(AV_LOG_QUIET);
    g_av = found;
    g_loaded = true;
}

bool LoadCodecs() {
    std::call_once(g_loadOnce, LoadCodecLibraries);
    return g_loaded;
}

struct CodecCloser {
    void operator()(AVCodecContext* c) const { g_av.avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { g_av.av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { g_av.av_frame_free(&f); }
};
struct ParserCloser {
    void operator()(AVCodecParserContext* p) const { g_av.av_parser_close(p); }
};
struct BufferUnref {
    void operator()(AVBufferRef* b) const { g_av.av_buffer_unref(&b); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserCloser>;
using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;

AVCodecID CodecFor(uint16_t formatTag) {
    switch (formatTag) {
        case kWaveFormatImaAdpcm: return AV_CODEC_ID_ADPCM_IMA_WAV;
        case kWaveFormatMsAdpcm: return AV_CODEC_ID_ADPCM_MS;
        case kWaveFormatMuLaw: return AV_CODEC_ID_PCM_MULAW;
        case kWaveFormatALaw: return AV_CODEC_ID_PCM_ALAW;
        case kWaveFormatMp3: return AV_CODEC_ID_MP3;
        default: return AV_CODEC_ID_NONE;
    }
}

// The ADPCM and PCM codecs take whole blocks, this many bytes of them or
// one block at a time.
constexpr size_t kPacketBytes = 4096;

// A float sample (1.0 full scale) as 16 bits, rounded half away from 0;
// beyond full scale clipped, NaN as the lowest value.
inline int16_t FromFloat(float v) {
    float scaled = v * 32768.0f;
    scaled = scaled > -32768.0f ? scaled : -32768.0f;
    scaled = scaled < 32767.0f ? scaled : 32767.0f;
    return static_cast<int16_t>(scaled + (scaled >= 0 ? 0.5f : -0.5f));
}

class WaveDecoder {
public:
    WaveDecoder(size_t maxBytes, DecodedWave* out) : maxBytes_(maxBytes), out_(out) {}

    bool Open(const WaveContainer& c, const uint8_t* image) {
        const AVCodecID id = CodecFor(c.formatTag);
        const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : g_av.avcodec_find_decoder(id);
        if (!codec) return false;
        codec_.reset(g_av.avcodec_alloc_context3(codec));
        packet_.reset(g_av.av_packet_alloc());
        frame_.reset(g_av.av_frame_alloc());
        if (!codec_ || !packet_ || !frame_) return false;
        AVCodecContext& ctx = *codec_;
        g_av.av_channel_layout_default(&ctx.ch_layout, c.channels);
        ctx.sample_rate = static_cast<int>(c.rate);
        ctx.block_align = c.blockAlign;
        ctx.bits_per_coded_sample = c.bits;
        ctx.thread_count = 1;
        if (c.extraSize > 0) {
            ctx.extradata = static_cast<uint8_t*>(g_av.av_mallocz(c.extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx.extradata) return false;
            std::memcpy(ctx.extradata, image + c.extraOffset, c.extraSize);
            ctx.extradata_size = static_cast<int>(c.extraSize);
        }
        if (g_av.avcodec_open2(codec_.get(), codec, nullptr) < 0) return false;
        if (id == AV_CODEC_ID_MP3) {
            parser_.reset(g_av.av_parser_init(id));
            if (!parser_) return false;
        }
        return true;
    }

    // Decodes the "data" chunk: a copy of it, with libav's zeroed padding
    // after it, is what every packet points into.
    bool Decode(const uint8_t* data, size_t size) {
        data_.reset(g_av.av_buffer_alloc(size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!data_) return false;
        std::memcpy(data_->data, data, size);
        std::memset(data_->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        dataSize_ = size;
        out_->pcm.reserve(std::min(maxBytes_, ExpectedBytes(size)));
        return (parser_ ? DecodeParsed(size) : DecodeBlocks(size)) && Send(nullptr, 0) && !out_->pcm.empty();
    }

private:
    // About what real data decodes to, so that the PCM is rarely copied as
    // it grows.
    size_t ExpectedBytes(size_t size) const {
        switch (codec_->codec_id) {
            case AV_CODEC_ID_PCM_MULAW:
            case AV_CODEC_ID_PCM_ALAW: return size * 2;
            case AV_CODEC_ID_ADPCM_IMA_WAV:
            case AV_CODEC_ID_ADPCM_MS: return size * 4 + 4096;
            default: return size * 12;
        }
    }

    bool DecodeBlocks(size_t size) {
        const size_t block = std::max<size_t>(1, static_cast<size_t>(codec_->block_align));
        const size_t step = block >= kPacketBytes ? block : kPacketBytes / block * block;
        for (size_t at = 0; at < size; at += step)
            if (!Send(data_->data + at, std::min(step, size - at))) return false;
        return true;
    }

    // MP3 frames are found by libav's parser: each whole frame is one packet.
    bool DecodeParsed(size_t size) {
        const uint8_t* in = data_->data;
        size_t left = size;
        for (;;) {
            uint8_t* frame = nullptr;
            int frameSize = 0;
            const int used = g_av.av_parser_parse2(parser_.get(), codec_.get(), &frame, &frameSize, in,
                                                   static_cast<int>(std::min<size_t>(left, 1 << 30)),
                                                   AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) return false;
            in += used;
            left -= static_cast<size_t>(used);
            if (frameSize > 0 && !Send(frame, static_cast<size_t>(frameSize))) return false;
            if (left > 0 && used == 0 && frameSize == 0) return false;  // no progress
            // At the end the parser is called with no input until it gives
            // no frame: that hands over the last one it held.
            if (left == 0 && used == 0 && frameSize == 0) return true;
        }
    }

    // Sends one packet (none: the end) and takes the frames it gives. The
    // packet refers to the data's copy when it lies in it, else it is
    // copied (the parser's own buffer).
    bool Send(const uint8_t* bytes, size_t n) {
        AVPacket* p = nullptr;
        if (bytes) {
            p = packet_.get();
            const auto at = reinterpret_cast<uintptr_t>(bytes);
            const auto base = reinterpret_cast<uintptr_t>(data_->data);
            if (at >= base && at - base <= dataSize_ && n <= dataSize_ - (at - base)) {
                p->buf = g_av.av_buffer_ref(data_.get());
                if (!p->buf) return false;
                p->data = const_cast<uint8_t*>(bytes);
            } else {
                copy_.reset(g_av.av_buffer_alloc(n + AV_INPUT_BUFFER_PADDING_SIZE));
                if (!copy_) return false;
                std::memcpy(copy_->data, bytes, n);
                std::memset(copy_->data + n, 0, AV_INPUT_BUFFER_PADDING_SIZE);
                p->buf = g_av.av_buffer_ref(copy_.get());
                if (!p->buf) return false;
                p->data = copy_->data;
            }
            p->size = static_cast<int>(n);
        }
        const int sent = g_av.avcodec_send_packet(codec_.get(), p);
        if (p) g_av.av_packet_unref(p);
        if (sent < 0) return false;
        for (;;) {
            const int got = g_av.avcodec_receive_frame(codec_.get(), frame_.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0 || !Take(*frame_)) return false;
        }
    }

    // A frame's samples, interleaved as 16 bits, onto the PCM. Every frame
    // keeps the first one's rate and channel count.
    bool Take(const AVFrame& f) {
        const int channels = f.ch_layout.nb_channels;
        const AudioFormat format{static_cast<uint32_t>(std::max(f.sample_rate, 0)),
                                 static_cast<uint16_t>(std::clamp(channels, 0, 3)), 16};
        if (!format.IsValid() || f.nb_samples < 0) return false;
        if (!started_) {
            out_->format = format;
            started_ = true;
        } else if (!(format == out_->format)) {
            return false;
        }
        const size_t samples = static_cast<size_t>(f.nb_samples) * static_cast<size_t>(channels);
        const size_t at = out_->pcm.size();
        if (samples * 2 > maxBytes_ - at) return false;
        out_->pcm.resize(at + samples * 2);
        auto* pcm = reinterpret_cast<int16_t*>(out_->pcm.data() + at);
        // The formats the five decoders give: 16 bits packed or a plane a
        // channel (ADPCM, mu-law, A-law), float planes (MP3).
        const auto sampleFormat = static_cast<AVSampleFormat>(f.format);
        const int n = f.nb_samples;
        if (sampleFormat == AV_SAMPLE_FMT_S16) {
            std::memcpy(pcm, f.extended_data[0], samples * 2);
        } else if (sampleFormat == AV_SAMPLE_FMT_S16P) {
            for (int c = 0; c < channels; ++c) {
                const auto* plane = reinterpret_cast<const int16_t*>(f.extended_data[c]);
                for (int i = 0; i < n; ++i) pcm[i * channels + c] = plane[i];
            }
        } else if (sampleFormat == AV_SAMPLE_FMT_FLTP) {
            for (int c = 0; c < channels; ++c) {
                const auto* plane = reinterpret_cast<const float*>(f.extended_data[c]);
                for (int i = 0; i < n; ++i) pcm[i * channels + c] = FromFloat(plane[i]);
            }
        } else {
            return false;
        }
        return true;
    }

    size_t maxBytes_;
    DecodedWave* out_;
    bool started_ = false;
    CodecPtr codec_;
    PacketPtr packet_;
    FramePtr frame_;
    ParserPtr parser_;
    BufferPtr data_;
    size_t dataSize_ = 0;  // of data_, without the padding
    BufferPtr copy_;
};

}  // namespace

size_t MaxDecodedWaveBytes(size_t imageSize) {
    constexpr size_t kRatio = 256;
    constexpr size_t kSlack = size_t{1} << 16;
    constexpr size_t kMostBytes = size_t{256} << 20;
    return std::min(kMostBytes, imageSize >= kMostBytes / kRatio ? kMostBytes : imageSize * kRatio + kSlack);
}

bool DecodeCompressedWave(const uint8_t* image, size_t size, size_t maxBytes, DecodedWave* out) {
    WaveContainer c;
    if (!ReadWaveContainer(image, size, &c) || CodecFor(c.formatTag) == AV_CODEC_ID_NONE) return false;
    // The voice plays 1 or 2 channels at a rate the mixer takes; the data
    // must fit a packet's size.
    if (c.channels < 1 || c.channels > 2 || c.rate < 1 || c.rate > kMaxAudioRate || c.dataSize == 0 ||
        c.dataSize > (size_t{1} << 30))
        return false;
    // ADPCM data is a row of blocks of the format's size, each starting
    // afresh: without one the stream cannot be cut into them.
    if ((c.formatTag == kWaveFormatImaAdpcm || c.formatTag == kWaveFormatMsAdpcm) && c.blockAlign == 0) return false;
    if (!LoadCodecs()) return false;
    DecodedWave decoded;
    WaveDecoder decoder(maxBytes, &decoded);
    if (!decoder.Open(c, image) || !decoder.Decode(image + c.dataOffset, c.dataSize)) return false;
    *out = std::move(decoded);
    return true;
}

}  // namespace platform
