/*
 * Lays out the speech file and the music file. MakeSpeechFile appends each sound after a zero lead
 * and records its offset and size. MakeMusicFile first measures the SGHD header and every SGEN
 * entry, then hands out offsets to the non-loose DIGI blocks that follow them. Loose entries get
 * offset 0 and are returned by name instead.
 */
#include "testkit/speech_music_builder.h"

#include "testkit/sound_builder.h"

namespace testkit {

SpeechFile MakeSpeechFile(const std::vector<Bytes>& sounds, size_t leadBytes) {
    SpeechFile file;
    // The lead zeros push the first offset to leadBytes, which is 16 by default.
    file.bytes.assign(leadBytes, 0);
    for (const Bytes& sound : sounds) {
        file.lines.push_back({static_cast<int32_t>(file.bytes.size()), static_cast<int32_t>(sound.size())});
        Append(file.bytes, sound);
    }
    return file;
}

Bytes MakeStreamedSound(const Bytes& samples, const std::optional<Bytes>& commandList) {
    // Every other field keeps DigiSound's defaults: tag "DIGI", rate 11025, priority 0.
    return MakeDigiSound({.samples = samples, .commandList = commandList});
}

namespace {

Bytes MakeEntry(const MusicEntry& e, uint32_t offset) {
    Bytes payload;
    PutLE32(payload, e.sound);
    PutLE32(payload, offset);
    // The size field may differ from the block when the entry gives its own.
    PutLE32(payload, e.size ? *e.size : static_cast<uint32_t>(e.digi.size()));
    payload.insert(payload.end(), e.name.begin(), e.name.end());
    payload.push_back(0);
    return MakeBlock("SGEN", payload);
}

}  // namespace

MusicFile MakeMusicFile(const std::vector<MusicEntry>& entries, const Bytes& headerExtra,
                        std::optional<uint32_t> count) {
    Bytes header;
    PutLE32(header, count ? *count : static_cast<uint32_t>(entries.size()));
    Append(header, headerExtra);
    const Bytes sghd = MakeBlock("SGHD", header);

    // The entries' sizes do not depend on their offsets: lay them out first.
    size_t at = 8 + sghd.size();
    for (const MusicEntry& e : entries) at += MakeEntry(e, 0).size();
    MusicFile file;
    std::vector<Bytes> children = {sghd};
    for (const MusicEntry& e : entries) {
        uint32_t offset = 0;
        if (e.loose) {
            file.looseFiles[e.name] = e.digi;
        } else {
            offset = static_cast<uint32_t>(at);
            at += e.digi.size();
        }
        file.offsets.push_back(offset);
        children.push_back(MakeEntry(e, offset));
    }
    // Blocks are appended in entry order, which is the order in which their offsets were handed
    // out.
    for (const MusicEntry& e : entries)
        if (!e.loose) children.push_back(e.digi);
    file.bytes = MakeContainer("SONG", children);
    return file;
}

}  // namespace testkit
