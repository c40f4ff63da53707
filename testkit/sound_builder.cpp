/*
 * Builds sound globs and their payloads as byte vectors with MakeBlock and MakeContainer.
 * MakeDigiSound and MakeExtendedSound place their child blocks in a fixed order, and
 * MakeSoundHeader supplies the DIGI header. MakeWaveImage gives a RIFF image for XDAT, while
 * MakeSoundProgram feeds MakeSoundCommandList to form an SBNG payload.
 */
#include "testkit/sound_builder.h"

#include <vector>

namespace testkit {

Bytes MakeSoundHeader(uint8_t priority, uint16_t rate, uint8_t bits, uint8_t channels) {
    Bytes p(14, 0);
    p[2] = priority;
    // The rate is little-endian: 11025 is 0x2B11, so p[6] = 0x11 and p[7] = 0x2B.
    p[6] = static_cast<uint8_t>(rate & 0xFF);
    p[7] = static_cast<uint8_t>(rate >> 8);
    p[12] = bits;
    p[13] = channels;
    return MakeBlock("HSHD", p);
}

Bytes MakeDigiSound(const DigiSound& sound) {
    // Children go in the order HSHD, SBNG, SDAT, WFEX, and the container tag comes from sound.tag,
    // so "TALK" shares this layout.
    std::vector<Bytes> children = {MakeSoundHeader(sound.priority, sound.rate, sound.bits, sound.channels)};
    if (sound.commandList) children.push_back(MakeBlock("SBNG", *sound.commandList));
    children.push_back(MakeBlock("SDAT", sound.samples));
    if (sound.waveFormat) children.push_back(MakeBlock("WFEX", *sound.waveFormat));
    return MakeContainer(sound.tag, children);
}

Bytes MakeExtendedSound(const ExtendedSound& sound) {
    Bytes header;
    // XSHD is 16 bytes: frames, rate, bits and channels, each as a little-endian u32.
    for (uint32_t v : {sound.frames, sound.rate, sound.bits, sound.channels}) PutLE32(header, v);
    std::vector<Bytes> children = {MakeBlock("XSHD", header), MakeBlock("XDAT", sound.samples)};
    if (sound.header2) {
        // XSH2 is 8 bytes: the flag byte, three zero bytes, then the priority as a little-endian
        // u32.
        Bytes h2 = {sound.header2->first, 0, 0, 0};
        PutLE32(h2, sound.header2->second);
        children.push_back(MakeBlock("XSH2", h2));
    }
    if (sound.commandList) children.push_back(MakeBlock("SBNG", *sound.commandList));
    return MakeContainer("XSOU", children);
}

Bytes MakeWaveImage(uint32_t rate, uint16_t channels, uint16_t bits, const Bytes& samples) {
    // The bytes per sample come from integer division, bits / 8. Two channels of 16 bits give a
    // block of 4 and, at 11025, a byte rate of 44100.
    const auto blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    Bytes chunks{'f', 'm', 't', ' '};
    PutLE32(chunks, 16);
    PutLE16(chunks, 1);  // PCM
    PutLE16(chunks, channels);
    PutLE32(chunks, rate);
    PutLE32(chunks, rate * blockAlign);
    PutLE16(chunks, blockAlign);
    PutLE16(chunks, bits);
    chunks.insert(chunks.end(), {'d', 'a', 't', 'a'});
    PutLE32(chunks, static_cast<uint32_t>(samples.size()));
    Append(chunks, samples);
    // The pad byte is left out of the data chunk's size but counted in the RIFF size.
    if (samples.size() % 2) chunks.push_back(0);
    Bytes image{'R', 'I', 'F', 'F'};
    // The RIFF size is 4 for "WAVE" plus the chunks. With 100 samples, the chunks are 24 + 8 + 100
    // = 132 bytes, so the size is 136.
    PutLE32(image, static_cast<uint32_t>(4 + chunks.size()));
    image.insert(image.end(), {'W', 'A', 'V', 'E'});
    Append(image, chunks);
    return image;
}

Bytes MakeSoundProgram(const std::vector<SoundCommand>& commands) {
    Bytes p;
    for (const SoundCommand& c : commands) {
        // No operand count is written. {0x0320, {3, 5}} becomes the words 1, 0x0320, 3, 5.
        PutLE16(p, 1);
        PutLE16(p, c.word);
        for (uint16_t operand : c.operands) PutLE16(p, operand);
    }
    PutLE16(p, 0);
    return p;
}

Bytes MakeSoundCommandList(const std::vector<SoundCommandRecord>& records) {
    Bytes list;
    for (const SoundCommandRecord& r : records) {
        // The default 6 covers the record's own u16 length and u32 trigger. An explicit length is
        // written as given.
        PutLE16(list, r.length ? *r.length : static_cast<uint16_t>(6 + r.program.size()));
        PutLE32(list, static_cast<uint32_t>(r.trigger));
        list.insert(list.end(), r.program.begin(), r.program.end());
    }
    PutLE16(list, 0);
    return list;
}

}  // namespace testkit
