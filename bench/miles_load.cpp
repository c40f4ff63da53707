// Loading a compressed sound through the outside library stand-in's memory
// loader (AIL_quick_load_mem, as back end 3 calls it for an "XSOU" sound's
// "XDAT"): two seconds of a 22050 Hz stereo tone in each encoding, decoded by
// libavcodec into the voice's PCM and made a voice of the library's mixer.
// Beside it, in the same iteration, a plain libavcodec decode of the same
// "data" chunk in the same packets (the MP3 frames found by libav's parser),
// its frames left where the decoder put them. The ratio is the load's time
// over the plain decode's; the target is 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/target.h"
#include "platform/miles.h"
#include "platform/sound_module.h"
#include "testkit/wave_encoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

using Clock = std::chrono::steady_clock;
using testkit::WaveCodec;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

constexpr uint32_t kRate = 22050;
constexpr uint16_t kChannels = 2;

const WaveCodec kCodecs[] = {WaveCodec::kImaAdpcm, WaveCodec::kMsAdpcm, WaveCodec::kMuLaw, WaveCodec::kALaw,
                             WaveCodec::kMp3};

AVCodecID CodecId(uint16_t formatTag) {
    switch (formatTag) {
        case platform::kWaveFormatImaAdpcm: return AV_CODEC_ID_ADPCM_IMA_WAV;
        case platform::kWaveFormatMsAdpcm: return AV_CODEC_ID_ADPCM_MS;
        case platform::kWaveFormatMuLaw: return AV_CODEC_ID_PCM_MULAW;
        case platform::kWaveFormatALaw: return AV_CODEC_ID_PCM_ALAW;
        default: return AV_CODEC_ID_MP3;
    }
}

// libavcodec on its own: a decoder opened with the "fmt " chunk's fields,
// the data chunk copied once into a padded buffer, packets of whole blocks
// (4096 bytes' worth) or parsed MP3 frames, every frame received. Answers
// the samples decoded.
int64_t PlainDecode(const testkit::Bytes& image) {
    platform::WaveContainer c;
    if (!platform::ReadWaveContainer(image.data(), image.size(), &c)) std::abort();
    const AVCodecID id = CodecId(c.formatTag);
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    av_channel_layout_default(&ctx->ch_layout, c.channels);
    ctx->sample_rate = static_cast<int>(c.rate);
    ctx->block_align = c.blockAlign;
    ctx->bits_per_coded_sample = c.bits;
    ctx->thread_count = 1;
    if (c.extraSize > 0) {
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(c.extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx->extradata, image.data() + c.extraOffset, c.extraSize);
        ctx->extradata_size = static_cast<int>(c.extraSize);
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) std::abort();
    AVBufferRef* data = av_buffer_alloc(c.dataSize + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(data->data, image.data() + c.dataOffset, c.dataSize);
    std::memset(data->data + c.dataSize, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t samples = 0;
    const auto send = [&](uint8_t* bytes, int n) {
        if (bytes) {
            packet->buf = av_buffer_ref(data);
            packet->data = bytes;
            packet->size = n;
        }
        if (avcodec_send_packet(ctx, bytes ? packet : nullptr) < 0) std::abort();
        av_packet_unref(packet);
        while (avcodec_receive_frame(ctx, frame) == 0) samples += frame->nb_samples;
    };
    if (id == AV_CODEC_ID_MP3) {
        AVCodecParserContext* parser = av_parser_init(id);
        uint8_t* in = data->data;
        int left = static_cast<int>(c.dataSize);
        for (;;) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser, ctx, &out, &outSize, in, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            in += used;
            left -= used;
            if (outSize > 0) {
                // Frames lie in the data as they stand.
                if (out < data->data || out + outSize > data->data + c.dataSize) std::abort();
                send(out, outSize);
            }
            if (left == 0 && used == 0 && outSize == 0) break;
        }
        av_parser_close(parser);
    } else {
        const size_t step = c.blockAlign >= 4096 ? c.blockAlign : 4096 / c.blockAlign * c.blockAlign;
        for (size_t at = 0; at < c.dataSize; at += step)
            send(data->data + at, static_cast<int>(std::min(step, c.dataSize - at)));
    }
    send(nullptr, 0);
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_buffer_unref(&data);
    avcodec_free_context(&ctx);
    return samples;
}

template <typename Fn>
Fn Entry(const char* name) {
    const platform::ModuleEntry e = platform::MilesModule().Find(name);
    if (!e) std::abort();
    return reinterpret_cast<Fn>(e);
}

void BM_LoadCompressedSoundVersusPlainDecode(benchmark::State& state) {
    const WaveCodec codec = kCodecs[state.range(0)];
    const testkit::Bytes image =
        testkit::EncodeWave(codec, kRate, kChannels, testkit::MakeTone(kRate, kChannels, kRate * 2));
    if (image.empty()) {
        state.SkipWithError("libav has no encoder for it");
        return;
    }
    // The library's mixer plays on SDL's dummy output unless another is named.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    av_log_set_level(AV_LOG_QUIET);
    const auto startup = Entry<platform::AilQuickStartupFn>("_AIL_quick_startup@20");
    const auto shutdown = Entry<platform::AilQuickShutdownFn>("_AIL_quick_shutdown@0");
    const auto loadMem = Entry<platform::AilQuickLoadMemFn>("_AIL_quick_load_mem@8");
    const auto unload = Entry<platform::AilQuickUnloadFn>("_AIL_quick_unload@4");
    if (startup(1, 1, 44100, 16, 2) == 0) {
        state.SkipWithError("no sound output");
        return;
    }
    std::vector<double> ratios;
    int64_t samples = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const platform::MilesHandle h = loadMem(image.data(), static_cast<uint32_t>(image.size()));
        const auto t1 = Clock::now();
        if (!h) std::abort();
        state.PauseTiming();
        unload(h);
        state.ResumeTiming();
        const auto t2 = Clock::now();
        samples = PlainDecode(image);
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(samples);
        ratios.push_back(Seconds(t0, t1) / Seconds(t2, t3));
        state.SetIterationTime(Seconds(t0, t1));
    }
    shutdown();
    state.counters["payload_bytes"] = static_cast<double>(image.size());
    state.counters["frames"] = static_cast<double>(samples);
    benchkit::ReportTarget(state, "load_vs_decode", benchkit::Median(ratios), 1.5,
                           testkit::WaveCodecName(codec));
}
BENCHMARK(BM_LoadCompressedSoundVersusPlainDecode)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
