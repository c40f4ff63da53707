// Compressed RIFF WAVE images for the sound tests, written with libav's own
// encoders: IMA ADPCM, Microsoft ADPCM, mu-law, A-law and MP3 data in a
// WAVE container with the format record each codec's files carry. Also the
// test tone they encode, and a WAVE image of any format fields, for images
// that no encoder writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

enum class WaveCodec { kImaAdpcm, kMsAdpcm, kMuLaw, kALaw, kMp3 };

// The codec's name, for test output.
std::string WaveCodecName(WaveCodec codec);

// A short tone of frames frames, 16-bit, interleaved: a sine of 440 Hz on
// the first channel and 660 Hz on the second, of amplitude 12000, faded in
// and out over 5 milliseconds.
std::vector<int16_t> MakeTone(uint32_t rate, uint16_t channels, uint32_t frames);

// The tone encoded by libav's encoder of the codec into a WAVE image (the
// last frame filled up with silence); empty when libav has no encoder for it
// (MP3 is written by the first of libmp3lame and libshine that is there).
Bytes EncodeWave(WaveCodec codec, uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples);

// How closely got (interleaved, gotChannels) holds tone (interleaved,
// toneChannels) starting at some frame lag of lagFrom..lagTo: the lag where
// the first channels correlate best, and there the ratio in decibels of the
// tone's power to the power of the difference over all of got's channels
// (each compared with the tone's channel of its number, or its only one).
struct ToneMatch {
    long lag = 0;
    double snrDb = -100;
};
ToneMatch MatchTone(const std::vector<int16_t>& tone, int toneChannels, const std::vector<int16_t>& got,
                    int gotChannels, long lagFrom, long lagTo);

// A WAVE image of a "fmt " chunk of these fields (with the extra size field
// and extra bytes when extra is not empty) and a "data" chunk of data.
struct WaveFormatFields {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 1;
    uint16_t bits = 8;
    Bytes extra{};
};
Bytes MakeWaveFile(const WaveFormatFields& format, const Bytes& data);

}  // namespace testkit
