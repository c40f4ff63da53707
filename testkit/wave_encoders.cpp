/*
 * Encodes a generated test tone with libavcodec and wraps the result in a RIFF WAVE image.
 * EncodeWave picks an encoder from InfoOf's list and opens a context with a sample format from
 * PickSampleFormat. It then feeds fixed-size frames filled by FillFrame, collecting packets with
 * Drain after each frame and after the final flush. Finally it fills WaveFormatFields for the
 * codec and hands them to MakeWaveFile. The deleter structs release the libav objects on every
 * early return. MatchTone stands apart from the encoding path and scores decoded samples against
 * the tone.
 */
#include "testkit/wave_encoders.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace testkit {

namespace {

// Deleters for unique_ptr: the libav free functions take the pointer's address and null it, so
// each works on its own local copy.
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

struct CodecInfo {
    uint16_t formatTag;
    std::vector<const char*> encoders;
};

// Maps a codec to its WAVE format tag and to the encoder names to try in order. The empty result
// after the switch lists no encoders, so EncodeWave returns empty for it.
CodecInfo InfoOf(WaveCodec codec) {
    switch (codec) {
        case WaveCodec::kImaAdpcm: return {0x0011, {"adpcm_ima_wav"}};
        case WaveCodec::kMsAdpcm: return {0x0002, {"adpcm_ms"}};
        case WaveCodec::kMuLaw: return {0x0007, {"pcm_mulaw"}};
        case WaveCodec::kALaw: return {0x0006, {"pcm_alaw"}};
        case WaveCodec::kMp3: return {0x0055, {"libmp3lame", "libshine"}};
    }
    return {};
}

// The first of the sample formats that the encoder takes that we write.
AVSampleFormat PickSampleFormat(const AVCodec* codec) {
    // Walks the encoder's list up to AV_SAMPLE_FMT_NONE. A null list also yields NONE, which
    // EncodeWave treats as failure.
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLTP) return *f;
    return AV_SAMPLE_FMT_NONE;
}

void FillFrame(AVFrame* frame, const std::vector<int16_t>& samples, size_t first, int channels) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Index into the interleaved input. Positions past the end read as 0, so the last
            // frame is padded with silence.
            const size_t at = (first + static_cast<size_t>(i)) * static_cast<size_t>(channels) + c;
            const int16_t v = at < samples.size() ? samples[at] : 0;
            // Only the three formats PickSampleFormat accepts reach here, so the last branch is
            // planar float, scaled so that -32768 becomes -1.0.
            if (format == AV_SAMPLE_FMT_S16)
                reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = v;
            else if (format == AV_SAMPLE_FMT_S16P)
                reinterpret_cast<int16_t*>(frame->data[c])[i] = v;
            else
                reinterpret_cast<float*>(frame->data[c])[i] = static_cast<float>(v / 32768.0);
        }
    }
}

bool Drain(AVCodecContext* ctx, AVPacket* packet, Bytes& data) {
    for (;;) {
        const int got = avcodec_receive_packet(ctx, packet);
        // EAGAIN means the encoder needs more input, and EOF follows the flush; both end a
        // successful drain.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        data.insert(data.end(), packet->data, packet->data + packet->size);
        // Unreferencing lets the same packet be reused for the next receive.
        av_packet_unref(packet);
    }
}

}  // namespace

std::string WaveCodecName(WaveCodec codec) {
    switch (codec) {
        case WaveCodec::kImaAdpcm: return "IMA ADPCM";
        case WaveCodec::kMsAdpcm: return "Microsoft ADPCM";
        case WaveCodec::kMuLaw: return "mu-law";
        case WaveCodec::kALaw: return "A-law";
        case WaveCodec::kMp3: return "MP3";
    }
    return "?";
}

std::vector<int16_t> MakeTone(uint32_t rate, uint16_t channels, uint32_t frames) {
    constexpr double kPi = 3.14159265358979323846;
    // Fade length in frames (5 ms), e.g. 110.25 at 22050 Hz. The fade rises from 0 at the first
    // frame to 1 and falls back to 0 at the last.
    const double ramp = rate * 0.005;
    std::vector<int16_t> tone;
    tone.reserve(size_t{frames} * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        const double fade = std::min({1.0, i / ramp, (frames - 1 - i) / ramp});
        for (uint16_t c = 0; c < channels; ++c) {
            // Every channel after the first gets 660 Hz.
            const double hz = c == 0 ? 440.0 : 660.0;
            tone.push_back(static_cast<int16_t>(std::lround(12000.0 * fade * std::sin(2 * kPi * hz * i / rate))));
        }
    }
    return tone;
}

Bytes EncodeWave(WaveCodec codec, uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    const CodecInfo info = InfoOf(codec);
    const AVCodec* encoder = nullptr;
    for (const char* name : info.encoders)
        if ((encoder = avcodec_find_encoder_by_name(name))) break;
    if (!encoder) return {};
    std::unique_ptr<AVCodecContext, CodecFree> ctx(avcodec_alloc_context3(encoder));
    if (!ctx) return {};
    ctx->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_fmt = PickSampleFormat(encoder);
    // For example, stereo MP3 gets 192000 bit/s, which later gives 24000 bytes per second.
    if (codec == WaveCodec::kMp3) ctx->bit_rate = channels * 96000;
    if (ctx->sample_fmt == AV_SAMPLE_FMT_NONE || avcodec_open2(ctx.get(), encoder, nullptr) < 0) return {};

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    // Encoders that report no fixed frame size are fed frames of 1024 samples.
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    // Leftover samples that do not fill a whole frame of all channels are ignored.
    const size_t frames = samples.size() / channels;
    Bytes data;
    for (size_t first = 0; first < frames; first += static_cast<size_t>(frameSize)) {
        // av_frame_unref at the end of the loop resets the frame, so format, rate, count and
        // layout must be set again before each av_frame_get_buffer.
        frame->format = ctx->sample_fmt;
        frame->sample_rate = ctx->sample_rate;
        frame->nb_samples = frameSize;
        if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
            return {};
        FillFrame(frame.get(), samples, first, channels);
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || !Drain(ctx.get(), packet.get(), data)) return {};
        av_frame_unref(frame.get());
    }
    // A null frame starts the flush, and the second Drain collects the packets the encoder was
    // still holding.
    if (avcodec_send_frame(ctx.get(), nullptr) < 0 || !Drain(ctx.get(), packet.get(), data)) return {};

    WaveFormatFields f;
    f.formatTag = info.formatTag;
    f.channels = channels;
    f.rate = rate;
    switch (codec) {
        case WaveCodec::kImaAdpcm:
        case WaveCodec::kMsAdpcm:
            f.blockAlign = static_cast<uint16_t>(ctx->block_align);
            f.bits = static_cast<uint16_t>(ctx->bits_per_coded_sample);
            // Bytes per second from whole blocks: a 512-byte block of 1017 samples at 22050 Hz
            // would give 11289600 / 1017 = 11100.
            f.bytesPerSecond = static_cast<uint32_t>(uint64_t{rate} * f.blockAlign / frameSize);
            if (ctx->extradata_size > 0) {
                f.extra.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
            } else {
                PutLE16(f.extra, static_cast<uint16_t>(frameSize));  // samples a block
            }
            break;
        case WaveCodec::kMuLaw:
        case WaveCodec::kALaw:
            f.blockAlign = channels;
            f.bits = 8;
            f.bytesPerSecond = rate * channels;
            break;
        case WaveCodec::kMp3:
            f.blockAlign = 1;
            f.bits = 0;
            f.bytesPerSecond = static_cast<uint32_t>(ctx->bit_rate / 8);
            // The MPEG layer 3 record: id 1, no padding flags, a frame's
            // bytes, one frame a block, the encoder's delay.
            PutLE16(f.extra, 1);
            PutLE32(f.extra, 2);
            // Frame length in bytes, e.g. 144 * 96000 / 44100 = 313 for mono.
            PutLE16(f.extra, static_cast<uint16_t>(144 * ctx->bit_rate / rate));
            PutLE16(f.extra, 1);
            PutLE16(f.extra, static_cast<uint16_t>(ctx->initial_padding));
            break;
    }
    return MakeWaveFile(f, data);
}

ToneMatch MatchTone(const std::vector<int16_t>& tone, int toneChannels, const std::vector<int16_t>& got,
                    int gotChannels, long lagFrom, long lagTo) {
    const long toneFrames = static_cast<long>(tone.size()) / toneChannels;
    const long gotFrames = static_cast<long>(got.size()) / gotChannels;
    ToneMatch best;
    double bestCorrelation = -1;
    bool found = false;
    // Lags start no lower than 0 and stop at lagTo or where the tone would run past the end of
    // got. Only first channels are correlated, and ties keep the earlier lag.
    for (long lag = std::max(0L, lagFrom); lag <= lagTo && lag + toneFrames <= gotFrames; ++lag) {
        double sum = 0;
        for (long i = 0; i < toneFrames; ++i)
            sum += static_cast<double>(tone[i * toneChannels]) * got[(lag + i) * gotChannels];
        if (!found || sum > bestCorrelation) {
            bestCorrelation = sum;
            best.lag = lag;
            found = true;
        }
    }
    // When no lag fits, the defaults are returned: lag 0 and -100 dB.
    if (!found) return best;
    double signal = 0, noise = 0;
    for (long i = 0; i < toneFrames; ++i) {
        for (int c = 0; c < gotChannels; ++c) {
            // When got has more channels than the tone, each extra channel is compared with the
            // tone's last channel.
            const double want = tone[i * toneChannels + std::min(c, toneChannels - 1)];
            const double diff = got[(best.lag + i) * gotChannels + c] - want;
            signal += want * want;
            noise += diff * diff;
        }
    }
    // A perfect match has no noise and is reported as 200 dB instead of dividing by zero. A signal
    // 100 times the noise gives 20 dB.
    best.snrDb = noise == 0 ? 200 : 10 * std::log10(signal / noise);
    return best;
}

Bytes MakeWaveFile(const WaveFormatFields& format, const Bytes& data) {
    Bytes fmt;
    PutLE16(fmt, format.formatTag);
    PutLE16(fmt, format.channels);
    PutLE32(fmt, format.rate);
    PutLE32(fmt, format.bytesPerSecond);
    PutLE16(fmt, format.blockAlign);
    PutLE16(fmt, format.bits);
    // Without extra bytes the fmt record is 16 bytes. With them it gains a 2-byte size word
    // followed by the extra bytes.
    if (!format.extra.empty()) {
        PutLE16(fmt, static_cast<uint16_t>(format.extra.size()));
        Append(fmt, format.extra);
    }
    Bytes chunks{'f', 'm', 't', ' '};
    PutLE32(chunks, static_cast<uint32_t>(fmt.size()));
    Append(chunks, fmt);
    // An odd-sized chunk gets a pad byte that its size field does not count.
    if (fmt.size() % 2) chunks.push_back(0);
    chunks.insert(chunks.end(), {'d', 'a', 't', 'a'});
    PutLE32(chunks, static_cast<uint32_t>(data.size()));
    Append(chunks, data);
    if (data.size() % 2) chunks.push_back(0);
    Bytes image{'R', 'I', 'F', 'F'};
    // The RIFF size counts "WAVE" and the chunks. For example, no extra and 3 data bytes give
    // chunks of 8+16+8+3+1 = 36, a size of 40 and a 48-byte image.
    PutLE32(image, static_cast<uint32_t>(4 + chunks.size()));
    image.insert(image.end(), {'W', 'A', 'V', 'E'});
    Append(image, chunks);
    return image;
}

}  // namespace testkit
