// Voice mixer: plays any number of voices at once on one output. A voice owns
// a copy of its PCM data (8-bit unsigned or 16-bit signed, mono or stereo, any
// rate) and its format; the mixer converts it to the output's format with
// SDL's audio stream, plays it once or looping, and keeps its position over a
// stop. The real mixer runs on SDL's audio thread; tests call Render by hand
// on a mixer that has no device.
//
// Conversion is linear, so the voices of one rate and channel count are summed
// first and converted together: one converter per source format, not one per
// voice. A voice that starts joins its group's sum where the converter's
// input has got to, at most a few milliseconds of output behind; a voice
// that stops or moves is taken out at once, the group's other voices fed
// again from where the output got to in them.
//
// Threads: Render runs with the mixer lock held (SDL's audio thread holds it
// around the callback); every other call takes the lock itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// The highest rate a voice or the output may have: SDL's converter sizes its
// buffers from the rates and fails far beyond it.
inline constexpr uint32_t kMaxAudioRate = 384000;

// A PCM format: 8-bit samples are unsigned, 16-bit ones signed.
struct AudioFormat {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;

    uint32_t BlockAlign() const { return channels * (bits / 8u); }
    // 8 or 16 bits, 1 or 2 channels, a rate of 1..kMaxAudioRate.
    bool IsValid() const;
    bool operator==(const AudioFormat&) const = default;
};

// A voice of a mixer; 0 is no voice.
using VoiceId = uint32_t;

class VoiceMixer {
public:
    // A mixer without a device, writing output format; tests drive it.
    explicit VoiceMixer(const AudioFormat& output);
    virtual ~VoiceMixer();
    VoiceMixer(const VoiceMixer&) = delete;
    VoiceMixer& operator=(const VoiceMixer&) = delete;

    const AudioFormat& OutputFormat() const { return output_; }

    // A stopped voice at position 0 holding a copy of size bytes of data
    // (cut to whole blocks); 0 when the format is not valid or the converter
    // cannot be made.
    VoiceId CreateVoice(const AudioFormat& format, const uint8_t* data, size_t size);
    void DestroyVoice(VoiceId voice);

    // Plays from the voice's position, once or looping; a voice at its end
    // starts again from 0. False when there is no such voice.
    bool Play(VoiceId voice, bool loop);
    // Stops the voice; its position stays where the output got to.
    void Stop(VoiceId voice);
    bool IsPlaying(VoiceId voice) const;
    bool IsLooping(VoiceId voice) const;
    // Position in bytes of the voice's data (a whole block); its size.
    uint32_t Position(VoiceId voice) const;
    uint32_t Size(VoiceId voice) const;
    // Adds size bytes (cut to whole blocks) to the end of the voice's data, for
    // a voice fed as its sound arrives: a playing voice plays on into them,
    // and one that stopped at its old end starts there on its next Play.
    void AppendData(VoiceId voice, const uint8_t* data, size_t size);
    // Moves the voice to bytes (cut to a whole block, at most its size).
    void SetPosition(VoiceId voice, uint32_t bytes);
    // The voice's format (all 0 for no voice).
    AudioFormat Format(VoiceId voice) const;

    // The player: fills n bytes of out with the sum of the playing voices,
    // clipped; silence when none plays. Called with the mixer lock held.
    void Render(uint8_t* out, uint32_t n);

    virtual void Lock() {}
    virtual void Unlock() {}

private:
    struct Voice;
    struct Group;
    Voice* Find(VoiceId voice) const;
    Group* GroupFor(const AudioFormat& format);
    uint32_t PlayedFrame(const Voice& v) const;
    void Rewind(Group& group);
    bool Feed(Group& group);
    void Pull(Group& group, uint32_t frames);

    AudioFormat output_;
    std::vector<std::unique_ptr<Voice>> voices_;
    std::vector<std::unique_ptr<Group>> groups_;
    VoiceId nextId_ = 1;
    std::vector<float> sum_;
    std::vector<float> chunk_;
    std::vector<float> pulled_;
};

// Opens the system's default output and starts its player. With want null the
// mixer writes the device's preferred format, otherwise want (the sound system
// converts to what the hardware plays). Null when there is no output or the
// format is not valid.
std::unique_ptr<VoiceMixer> OpenVoiceMixer(const AudioFormat* want);

}  // namespace platform
