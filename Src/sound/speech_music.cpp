#include "sound/speech_music.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "core/time_base.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/block_finder.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "system/sound_output.h"
#include "system/tracked_memory.h"

namespace {

// A streamed sound is 8-bit unsigned mono at this rate, at full volume and
// the highest priority, whatever the request asked for.
constexpr int kStreamRate = 11025;
constexpr int kStreamVolume = 255;
constexpr int32_t kStreamPriority = 255;
constexpr uint32_t kStreamFlags = 1;

// A table name is read up to this many characters.
constexpr int kMaxNameRead = 260;
// The least an "SGEN" entry takes in the file: its header, the three
// numbers and the name's terminator. A count that could not fit in the file
// is no table.
constexpr int64_t kSmallestEntry = 8 + 12 + 1;
// What "SGHD" holds before the part that is skipped: its header and the count.
constexpr uint32_t kHeaderPartRead = 12;

struct MusicState {
    int file = kNoFile;  // the music file, open for the run
    SpoolingMusicRow* table = nullptr;
    int32_t count = 0;
    // Read at start; they govern debug prints that this build does not show.
    int dontShowTalkieNotes = 0;
    int dontShowTalkieWarnings = 0;
    // The loose file each channel streams from (-1: none). Every loose file
    // gets a handle of its own, so the streams of the music file keep theirs.
    int looseFile[kSoundChannels] = {kNoFile, kNoFile, kNoFile, kNoFile, kNoFile, kNoFile, kNoFile, kNoFile};
};

MusicState g_music;
// One command buffer per channel: several streams play at once.
uint8_t g_commands[kSoundChannels][kSpoolCommandBufferSize];

bool ReadTag(int slot, const char* tag) {
    char read[4] = {};
    PF_Read(slot, read, 4);
    return std::memcmp(read, tag, 4) == 0;
}

// Reads a table name of up to 260 characters into name (261 bytes);
// answers its length. A file that ends ends the name.
int ReadMusicName(int slot, char* name) {
    int length = 0;
    for (;;) {
        uint8_t c = 0;
        if (PF_Read(slot, &c, 1) != 1 || c == 0) break;
        if (length == kMaxNameRead)
            DRISKERROR("Music name size %d too big limit %d", length + 1, kMusicNameBytes);
        name[length++] = static_cast<char>(c);
    }
    name[length] = 0;
    return length;
}

const SpoolingMusicRow* FindRow(int sound) {
    for (int32_t i = 0; i < g_music.count; ++i)
        if (static_cast<int64_t>(g_music.table[i].sound) == sound) return &g_music.table[i];
    return nullptr;
}

// Reads the header of the next block of a streamed sound; it must carry the
// tag and a size that a file of 32-bit positions can hold. Answers the
// payload's size.
int32_t ReadStreamBlock(int slot, const char* tag, int sound) {
    const bool tagged = ReadTag(slot, tag);
    const uint32_t size = PF_ReadLongBE(slot);
    if (!tagged || size < kBlockHeaderSize || size > INT32_MAX)
        DRISKERROR("Illegal spooling sound %d", sound);
    return static_cast<int32_t>(size - kBlockHeaderSize);
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

bool IsLooseFileName(const char* name) {
    if (IsSeparator(name[0]) || std::strchr(name, ':') != nullptr) return false;
    for (const char* part = name; *part;) {
        size_t length = 0;
        while (part[length] && !IsSeparator(part[length])) ++length;
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        part += length;
        if (*part) ++part;
    }
    return true;
}

bool LooseFilePath(char* path, const char* folder, const char* name) {
    path[0] = 0;
    if (!IsLooseFileName(name)) return false;
    const size_t folderLength = std::strlen(folder);
    const size_t nameLength = std::strlen(name);
    if (folderLength + nameLength >= static_cast<size_t>(kMaxPathLength)) return false;
    std::memcpy(path, folder, folderLength);
    std::memcpy(path + folderLength, name, nameLength + 1);
    return true;
}

void LoadSpoolingMusicTable() {
    g_music.dontShowTalkieNotes = GetIniInt("DontShowTalkieNotes", 0);
    g_music.dontShowTalkieWarnings = GetIniInt("DontShowTalkieWarnings", 0);
    const char* path = MusicFileName();
    const int file = PF_Open(path, "rb", 0);
    if (file == kNoFile) return;
    g_music.file = file;
    if (!ReadTag(file, "SONG")) {
        // Not a music file: it is closed as any other that holds no table.
        g_music.file = PF_Close(file);
        DRISKWARNING("Invalid file '%s'", path);
        return;
    }
    PF_ReadLongBE(file);  // the size of the whole is not used
    if (!ReadTag(file, "SGHD")) {
        g_music.file = PF_Close(file);
        return;
    }
    const uint32_t headerSize = PF_ReadLongBE(file);
    const uint32_t count = PF_ReadLong(file);
    if (headerSize > kHeaderPartRead)
        PF_Seek(file,
                static_cast<int32_t>(std::min<int64_t>(headerSize - kHeaderPartRead, PF_FileSize(file))),
                kSeekCurrent);
    if (count == 0) return;
    if (static_cast<int64_t>(count) * kSmallestEntry > PF_FileSize(file)) {
        g_music.file = PF_Close(file);
        return;
    }
    // Zeroed: rows that the entries do not reach stay empty.
    g_music.table =
        static_cast<SpoolingMusicRow*>(PM_calloc(count, sizeof(SpoolingMusicRow), "Spooling music table"));
    if (!g_music.table) return;
    g_music.count = static_cast<int32_t>(count);
    for (int32_t i = 0; i < g_music.count; ++i) {
        if (!ReadTag(file, "SGEN")) {
            g_music.file = PF_Close(file);
            return;
        }
        PF_ReadLongBE(file);  // the fields are read in sequence; the size is not used
        uint8_t numbers[12];
        char name[kMaxNameRead + 1];
        const bool whole = PF_Read(file, numbers, sizeof numbers) == sizeof numbers;
        const int length = whole ? ReadMusicName(file, name) : 0;
        if (length + 1 > kMusicNameBytes)
            DRISKERROR("Music name size %d too big limit %d", length + 1, kMusicNameBytes);
        // An entry that the file ends in (its numbers cut short, or its
        // name without a terminator) ends the table as a wrong tag does:
        // the rows before it stay, the file is closed.
        if (!whole || PF_Error(file)) {
            g_music.file = PF_Close(file);
            return;
        }
        SpoolingMusicRow& row = g_music.table[i];
        row.sound = ReadLE32(numbers);
        row.offset = ReadLE32(numbers + 4);
        row.size = ReadLE32(numbers + 8);
        std::memcpy(row.name, name, static_cast<size_t>(length) + 1);
    }
}

void StartSpooledSound(int sound, int offset, int channel) {
    const SpoolingMusicRow* row = FindRow(sound);
    if (!row) {
        SetGlobalVar(kVarFailureFlag, -1);
        return;
    }
    // The channel's sound stops as a stop of its number stops it.
    const int32_t held = GetPlaySoundRecord(channel).sound;
    if (held != 0) StopSoundChannel(FindSoundChannel(held));

    int file = g_music.file;
    if (row->offset != 0) {
        // The rows read before a damaged entry outlive the music file, which
        // was closed then: such a stream does not play.
        if (file == kNoFile) {
            SetGlobalVar(kVarFailureFlag, -1);
            return;
        }
        PF_Seek(file, static_cast<int32_t>(row->offset), kSeekStart);
    } else {
        char path[kMaxPathLength];
        file = LooseFilePath(path, MUSPath(), row->name) ? PF_Open(path, "rb", 0) : kNoFile;
        if (file == kNoFile) {
            DRISKWARNING("Can't open music file '%s'", (std::string(MUSPath()) + row->name).c_str());
            SetGlobalVar(kVarFailureFlag, -1);
            return;
        }
    }

    // "DIGI", then "HSHD" (skipped), an optional "SBNG" and "SDAT"; the
    // file then stands at the first sample.
    ReadStreamBlock(file, "DIGI", sound);
    PF_Seek(file, ReadStreamBlock(file, "HSHD", sound), kSeekCurrent);
    char tag[4] = {};
    PF_Read(file, tag, 4);
    uint32_t size = PF_ReadLongBE(file);
    int32_t commandEnd = -1;
    if (std::memcmp(tag, "SBNG", 4) == 0) {
        if (size > kSpoolCommandBufferSize) DRISKERROR("Spooling sound %d code too large", sound);
        if (size < kBlockHeaderSize) DRISKERROR("Illegal spooling sound %d", sound);
        commandEnd = static_cast<int32_t>(size - kBlockHeaderSize);
        uint8_t* commands = g_commands[channel];
        std::memset(commands, 0, kSpoolCommandBufferSize);
        PF_Read(file, commands, commandEnd);
        PF_Read(file, tag, 4);
        size = PF_ReadLongBE(file);
    }
    if (std::memcmp(tag, "SDAT", 4) != 0 || size < kBlockHeaderSize || size > INT32_MAX)
        DRISKERROR("Illegal spooling sound %d", sound);
    int32_t length = static_cast<int32_t>(size - kBlockHeaderSize);
    if (offset != 0) {
        if (offset < 0 || offset >= length)
            DRISKERROR("Invalid offset %d for sound %d (song size %d)", offset, sound, length);
        PF_Seek(file, offset, kSeekCurrent);
        length -= offset;
    }

    SoundOutput().StartSpoolingChannel(channel, file, length, kStreamRate, kStreamVolume, channel,
                                       kStreamFlags);
    StartTimer(channel + kSoundTimerBase);
    // The channel no longer reads the loose file of its last stream.
    if (g_music.looseFile[channel] != kNoFile && g_music.looseFile[channel] != file)
        PF_Close(g_music.looseFile[channel]);
    g_music.looseFile[channel] = row->offset == 0 ? file : kNoFile;

    // After the start: a busy channel's end report clears its record.
    PlaySoundRecord& record = MutablePlaySoundRecord(channel);
    record = PlaySoundRecord{};
    record.serial = SoundStartCounter();
    record.sound = sound;
    record.channel = channel;
    record.priority = kStreamPriority;
    record.rate = kStreamRate;
    record.commandPosition = commandEnd >= 0 ? 0 : -1;
    record.hasCommandList = commandEnd >= 0 ? 1 : 0;
    if (commandEnd >= 0) {
        record.commandBase = SoundCommandBase::kSpoolCommandBuffer;
        record.commandEnd = commandEnd;
    }
    SetGlobalVar(kVarFailureFlag, 0);
}

int32_t SpooledSoundSize(int sound) {
    const SpoolingMusicRow* row = FindRow(sound);
    return row ? static_cast<int32_t>(row->size) : 0;
}

const uint8_t* SpoolCommandBuffer(int channel) {
    return g_commands[channel >= 0 && channel < kSoundChannels ? channel : 0];
}

int SpoolingMusicTableCount() {
    return g_music.count;
}

const SpoolingMusicRow* SpoolingMusicTable() {
    return g_music.table;
}

int MusicFileSlot() {
    return g_music.file;
}

void ResetSpeechMusic() {
    // The table goes back to the tracked allocator unless a shutdown freed
    // everything already; the files close with the file layer's reset.
    if (g_music.table && PM_size(g_music.table) >= 0) PM_free(g_music.table);
    g_music = MusicState{};
    std::memset(g_commands, 0, sizeof g_commands);
}
