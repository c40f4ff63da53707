/*
 * Writes a test clip through libav. Writer owns the format context, the codec contexts and the
 * packet, and frees them on every return. WriteClip sets up the video stream and an optional PCM
 * stream, then opens the file and writes the header. Each frame gets a slice of sound and one PAL8
 * picture; then both encoders are flushed and the trailer written. Finish opens an encoder and
 * copies its parameters to the stream, so it runs before avformat_write_header.
 */
#include "testkit/clip_writer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace testkit {

namespace {

// Everything a write holds, freed on every way out.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;

    ~Writer() {
        // opened is set only after avio_open succeeds, so the file is closed only when it was
        // opened; the free calls cover whatever step failed.
        if (opened) avio_closep(&format->pb);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&packet);
        avformat_free_context(format);
    }

    // Sends a frame (nullptr: the end) and writes what comes out.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input. EOF means it is fully drained after the
            // nullptr flush. Both end the loop as success.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            // Packets come stamped in the codec time base and are rescaled to the stream's, which
            // the muxer may change while writing the header.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
};

bool Finish(Writer& w, AVCodecContext* codec, AVStream* stream) {
    // For containers that keep codec headers globally, the flag must be set before avcodec_open2
    // so the encoder produces extradata.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec, codec->codec, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(stream->codecpar, codec) < 0) return false;
    stream->time_base = codec->time_base;
    return true;
}

}  // namespace

bool WriteClip(const std::string& path, const ClipWriterSpec& spec) {
    Writer w;
    if (avformat_alloc_output_context2(&w.format, nullptr, spec.container.c_str(), path.c_str()) < 0)
        return false;
    const AVCodec* videoCodec = avcodec_find_encoder_by_name(spec.codec.c_str());
    if (!videoCodec) return false;
    w.videoStream = avformat_new_stream(w.format, nullptr);
    w.video = avcodec_alloc_context3(videoCodec);
    if (!w.videoStream || !w.video) return false;
    w.video->width = spec.width;
    w.video->height = spec.height;
    w.video->pix_fmt = AV_PIX_FMT_PAL8;
    // Video pts counts frames: with time base 1/fps, frame i gets pts i.
    w.video->time_base = {1, spec.framesPerSecond};
    if (!Finish(w, w.video, w.videoStream)) return false;

    if (!spec.sound.empty()) {
        const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_U8);
        w.audioStream = avformat_new_stream(w.format, nullptr);
        w.audio = audioCodec ? avcodec_alloc_context3(audioCodec) : nullptr;
        if (!w.audioStream || !w.audio) return false;
        w.audio->sample_fmt = AV_SAMPLE_FMT_U8;
        w.audio->sample_rate = spec.soundRate;
        av_channel_layout_default(&w.audio->ch_layout, 1);
        // With time base 1/rate, an audio frame's pts is the index of its first sample, soundAt.
        w.audio->time_base = {1, spec.soundRate};
        if (!Finish(w, w.audio, w.audioStream)) return false;
    }

    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    w.opened = true;
    if (avformat_write_header(w.format, nullptr) < 0) return false;
    w.packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (!w.packet || !frame) return false;

    bool ok = true;
    const size_t frames = spec.frames.size();
    // The slice size rounds up. 10 samples over 4 frames gives slices of 3, 3, 3 and 1, and later
    // frames may get none. With no frames, no sound is written.
    const size_t soundPerFrame = frames ? (spec.sound.size() + frames - 1) / frames : 0;
    size_t soundAt = 0;
    for (size_t i = 0; i < frames && ok; ++i) {
        if (w.audio && soundAt < spec.sound.size()) {
            const size_t n = std::min(soundPerFrame, spec.sound.size() - soundAt);
            av_frame_unref(frame);
            frame->format = AV_SAMPLE_FMT_U8;
            frame->nb_samples = static_cast<int>(n);
            frame->sample_rate = spec.soundRate;
            av_channel_layout_default(&frame->ch_layout, 1);
            // The frame was unreferenced, so a fresh buffer of the new format and sample count is
            // allocated before copying.
            ok = av_frame_get_buffer(frame, 0) >= 0;
            if (!ok) break;
            std::memcpy(frame->data[0], spec.sound.data() + soundAt, n);
            frame->pts = static_cast<int64_t>(soundAt);
            soundAt += n;
            ok = w.Encode(w.audio, w.audioStream, frame);
        }
        const ClipWriterFrame& f = spec.frames[i];
        av_frame_unref(frame);
        frame->format = AV_PIX_FMT_PAL8;
        frame->width = spec.width;
        frame->height = spec.height;
        ok = ok && av_frame_get_buffer(frame, 0) >= 0;
        if (!ok) break;
        for (int y = 0; y < spec.height; ++y)
            std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                        f.pixels.data() + static_cast<size_t>(y) * spec.width,
                        static_cast<size_t>(spec.width));
        // A PAL8 frame keeps its palette in data[1] as 256 32-bit entries. Each is built as opaque
        // ARGB and copied in host byte order.
        for (int c = 0; c < 256; ++c) {
            const uint32_t argb = 0xFF000000u | (uint32_t{f.palette[3 * c]} << 16) |
                                  (uint32_t{f.palette[3 * c + 1]} << 8) | f.palette[3 * c + 2];
            std::memcpy(frame->data[1] + 4 * c, &argb, 4);
        }
        frame->pts = static_cast<int64_t>(i);
        ok = w.Encode(w.video, w.videoStream, frame);
    }
    av_frame_free(&frame);
    if (!ok) return false;
    // A nullptr frame puts the encoder into draining mode so buffered packets are written; video
    // drains before audio, then the trailer.
    if (!w.Encode(w.video, w.videoStream, nullptr)) return false;
    if (w.audio && !w.Encode(w.audio, w.audioStream, nullptr)) return false;
    return av_write_trailer(w.format) >= 0;
}

}  // namespace testkit
