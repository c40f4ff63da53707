#include "store/background_loader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "core/error_report.h"
#include "core/time_base.h"
#include "store/glob_load.h"
#include "store/globs.h"
#include "store/room_files.h"
#include "system/data_file_names.h"
#include "system/dialogs.h"
#include "system/file_handles.h"
#include "system/setting_keys.h"
#include "system/settings.h"
#include "system/sound_output.h"
#include "system/tracked_memory.h"

namespace {

// Activity codes pushed around the loader's work.
constexpr int kActivityFinishOtherRow = 5;
constexpr int kActivityQueueGlob = 17;

// The margin before the loader's set-up has read its setting.
constexpr int kMarginBeforeSetUp = 5;

// The drive measurement: twelve passes over the first 2 MB of the speech
// file with blocks of 64 bytes doubling up to 128 KB, each read timed; the
// progress bar moves at every eighth of a pass.
constexpr int kTestPasses = 12;
constexpr int32_t kTestPassBytes = 2097152;
constexpr int32_t kFirstTestBlock = 64;
constexpr int32_t kLargestTestBlock = 131072;
constexpr int kTimingEntries = 393216;
constexpr int kStepsPerPass = 8;
constexpr int kProgressSteps = kTestPasses * kStepsPerPass;
// What the measurement gives when it cannot run: no memory or no dialog, or
// no speech file.
constexpr int kSpeedWithoutTest = 150;
constexpr int kSpeedWithoutSpeechFile = 222;
// A measured speed above the limit is stored as the cap.
constexpr int kHighestStoredSpeed = 500;
constexpr int kStoredSpeedCap = 221;
constexpr char kTestMemoryLabel[] = "TestDriveSpeed";

struct LoaderState {
    QL_QueueEntry rows[kQueueRows] = {};
    int current = -1;
    int file = kNoFile;       // holds one row of the room-file cache
    uint32_t fileSerial = 0;  // PF_SlotInfo(file).serial of the open it holds
    int32_t speed = 0;   // bytes per millisecond
    int noCDBuffering = 0;
    int minMSecNeeded = kMarginBeforeSetUp;
};

LoaderState g_loader;

int FindRow(int type, int number) {
    for (int i = 0; i < kQueueRows; ++i) {
        const QL_QueueEntry& r = g_loader.rows[i];
        if (r.inUse && r.type == type && r.number == number) return i;
    }
    return -1;
}

void FreeRow(int row) {
    g_loader.rows[row] = QL_QueueEntry{};
    if (g_loader.current == row) g_loader.current = -1;
}

// The glob is complete (or dropped): off the queue.
void EndRow(int row) {
    const QL_QueueEntry r = g_loader.rows[row];
    FreeRow(row);
    SetGlobQueued(r.type, r.number, false);
}

// The row in use with the lowest key, the lowest row on ties; -1 for none.
int ChooseRow() {
    int best = -1;
    for (int i = 0; i < kQueueRows; ++i) {
        const QL_QueueEntry& r = g_loader.rows[i];
        if (r.inUse && (best < 0 || r.orderKey < g_loader.rows[best].orderKey)) best = i;
    }
    return best;
}

// Reads n bytes of the current row into its glob. The glob's address is
// fetched for every piece: the heap moves globs between pieces. A short read
// drops the glob, so that no stale bytes pass for loaded ones; the next fetch
// loads it as usual, with its retries.
void ReadPiece(int32_t n) {
    QL_QueueEntry& r = g_loader.rows[g_loader.current];
    const int type = r.type, number = r.number;
    uint8_t* p = GetRawGlobAddr(type, number);
    if (!p) {
        DRISKWARNING("QL_ReadGlobBytes():Glob(%s,%d) isn't allocated?", GlobTypeName(type), number);
        return;
    }
    if (PF_Read(g_loader.file, p + r.bytesDone, n) != n) {
        NukeGlob(type, number);
        return;
    }
    r.bytesDone += n;
    r.bytesLeft -= n;
    ++r.pieces;
    if (r.bytesLeft == 0) EndRow(g_loader.current);
}

// A script may close the loader's file through its slot number, and the next
// open may give that number to another file: the loader then holds no file.
void ForgetClosedFile() {
    if (g_loader.file == kNoFile) return;
    const FileSlot& s = PF_SlotInfo(g_loader.file);
    if (!s.inUse || s.serial != g_loader.fileSerial) g_loader.file = kNoFile;
}

// The current row's room file on the loader's own file variable, the drive
// brought to where its reading stands. A position that no file position can
// reach is left to the next read, which comes up short.
void OpenAtCurrentRow() {
    const QL_QueueEntry& r = g_loader.rows[g_loader.current];
    ForgetClosedFile();
    const int64_t start = static_cast<int64_t>(OpenRoomFile(r.room, &g_loader.file)) +
                          static_cast<uint32_t>(r.offset) + r.bytesDone;
    g_loader.fileSerial = PF_SlotInfo(g_loader.file).serial;
    PF_TouchFilePosition(g_loader.file, start <= INT32_MAX ? static_cast<int32_t>(start) : INT32_MAX);
}

// Begins the row at its glob's start.
void BeginRow(int row) {
    g_loader.current = row;
    OpenAtCurrentRow();
}

// Before the current row reads on: its file opened again when it was closed.
void ReopenClosedFile() {
    ForgetClosedFile();
    if (g_loader.file == kNoFile) OpenAtCurrentRow();
}

// The stored speed, or -1234 when the drive was not measured.
int StoredSpeed(const char* key) {
    return ReadProfileInt(nullptr, kMachineSection, key, kDriveSpeedNotMeasured);
}

// The passes over the open speech file; the speed from their timings, or
// -1 when no pass took any time at all.
int RunDriveTest(int file, uint8_t* buffer, uint32_t* timings) {
    bool timed = false;
    int step = 0;
    int64_t sum = 0;
    int entry = 0;
    for (int32_t block = kFirstTestBlock; block <= kLargestTestBlock; block *= 2) {
        const int32_t blocks = kTestPassBytes / block;
        const int32_t perStep = blocks / kStepsPerPass;
        PF_Seek(file, 0, kSeekStart);
        int64_t total = 0;
        for (int32_t i = 0; i < blocks; ++i) {
            const uint32_t start = GetClockMs();
            PF_Read(file, buffer, block);
            const uint32_t took = GetClockMs() - start;
            if (entry < kTimingEntries) timings[entry++] = took;
            total += took;
            if ((i + 1) % perStep == 0) SetDriveTestProgress(++step * 100 / kProgressSteps);
        }
        if (total != 0) {
            sum += kTestPassBytes / total;
            timed = true;
        }
    }
    SetDriveTestProgress(100);
    return timed ? static_cast<int>(sum / kTestPasses * 80 / 100) : -1;
}

// Measures the drive on the speech file and stores the result under key;
// answers the speed. The fallbacks are not stored, so that a later start
// measures again.
int MeasureDrive(const char* key) {
    auto* timings = static_cast<uint32_t*>(PM_malloc(sizeof(uint32_t) * kTimingEntries, kTestMemoryLabel));
    auto* buffer = static_cast<uint8_t*>(PM_malloc(kLargestTestBlock, kTestMemoryLabel));
    int speed = kSpeedWithoutTest;
    if (timings && buffer) {
        const int file = PF_Open(SpeechFileName(), "rb", 0);
        if (file == kNoFile) {
            speed = kSpeedWithoutSpeechFile;
        } else if (!OpenDriveTestDialog()) {
            PF_Close(file);
            DRISKWARNING("Unable to perform test because of the dialog box failed.");
        } else {
            speed = RunDriveTest(file, buffer, timings);
            PF_Close(file);
            // Reads that all took no time (a file in the cache) measure
            // nothing, and a speed of 0 would never read ahead: the drive
            // counts as a fast one.
            const bool untimed = speed < 0;
            if (untimed) speed = 0;
            WriteProfileInt(nullptr, kMachineSection, kKeyLastCalcOfCDSpeed, speed);
            if (speed > kHighestStoredSpeed || untimed) speed = kStoredSpeedCap;
            WriteProfileInt(nullptr, kMachineSection, key, speed);
            CloseDriveTestDialog();
        }
    }
    if (buffer) PM_free(buffer);
    if (timings) PM_free(timings);
    return speed;
}

}  // namespace

void QL_DriveKeyName(const char* speechPath, char* key, int keySize) {
    if (speechPath && std::isalpha(static_cast<unsigned char>(speechPath[0])) && speechPath[1] == ':')
        std::snprintf(key, static_cast<size_t>(keySize), kKeyDriveLetterBufferingTestResultFormat,
                      speechPath[0]);
    else
        std::snprintf(key, static_cast<size_t>(keySize), "%s", kKeyDriveBufferingTestResult);
}

void QL_InitQueueLoader() {
    g_loader.noCDBuffering = GetIniInt(kKeyNoCDBuffering, 0);
    g_loader.minMSecNeeded = GetIniInt(kKeyBackGLoaderMinMSecNeeded, kDefaultBackGLoaderMinMSecNeeded);
    char key[32];
    QL_DriveKeyName(SpeechFileName(), key, sizeof key);
    int speed = StoredSpeed(key);
    if (speed == kDriveSpeedNotMeasured) speed = MeasureDrive(key);
    g_loader.speed = static_cast<int32_t>(std::clamp<int64_t>(
        static_cast<int64_t>(GetIniInt(kKeyCDROMBufferingSpeed, speed)) * 1024 / 1000, INT32_MIN, INT32_MAX));
    for (QL_QueueEntry& r : g_loader.rows) r = QL_QueueEntry{};
    if (g_loader.file != kNoFile) OpenRoomFile(-1, &g_loader.file);
    g_loader.current = -1;
}

void QL_QueueGlobForLoad(int type, int number, int orderKey) {
    if (g_loader.noCDBuffering) return;
    CheckGlob("QL_IsGlobInQueue", type, number);
    if (IsGlobQueued(type, number) || GetRawGlobAddr(type, number)) {
        SetGlobAge(type, number, 1);
        return;
    }
    int free = -1;
    for (int i = 0; i < kQueueRows && free < 0; ++i)
        if (!g_loader.rows[i].inUse) free = i;
    if (free < 0) return;

    // The directory gives the glob's place; the loader reports a glob that
    // lies nowhere in its own words.
    GlobLoadRequest place{};
    if (!TryResolveGlobLoad(type, number, &place))
        DRISKERROR("%s %d undefined in loader (room %d,max %d)", GlobTypeName(type), number, place.disk,
                   GlobCount(type));
    uint32_t size = place.indexSize;
    if (size == kGlobSizeNotGiven) {
        size = ReadQueuedGlobSize(place);
    } else if (LFLPath()[0] == '\0') {
        SetCurrentFileMask(kDataFileMask);
    }
    {
        TraceScope trace(kActivityQueueGlob);
        AllocateGlob(type, number, static_cast<int32_t>(size));
    }
    SetGlobQueued(type, number, true);
    QL_QueueEntry& r = g_loader.rows[free];
    r.inUse = 1;
    r.orderKey = orderKey;
    r.number = number;
    r.type = type;
    r.room = place.disk;
    r.pieces = 0;
    r.mask = CurrentFileMask();
    r.offset = static_cast<int32_t>(place.offset);
    r.bytesDone = 0;
    r.size = static_cast<int32_t>(size);
    r.bytesLeft = static_cast<int32_t>(size);
}

void QL_ProcessQueue(int ms) {
    if (ms < 1) return;
    if (g_loader.current >= 0) {
        ReopenClosedFile();
        if (PF_IsLastUsed(g_loader.file)) {
            QL_ReadGlobBytes(static_cast<int32_t>(
                std::min<int64_t>(static_cast<int64_t>(g_loader.speed) * ms, INT32_MAX)));
        } else {
            // Another file was read since: the drive is brought back to
            // where this one reads, and the reading goes on next time.
            PF_TouchFilePosition(g_loader.file, PF_Tell(g_loader.file));
        }
        return;
    }
    const int row = ChooseRow();
    if (row >= 0) BeginRow(row);
}

void QL_ReadGlobBytes(int32_t n) {
    if (n < 1 || g_loader.current < 0) return;
    ReopenClosedFile();
    ReadPiece(std::min(n, g_loader.rows[g_loader.current].bytesLeft));
}

void QL_FinishGlobRead(int type, int number) {
    const int row = FindRow(type, number);
    const char* name = GlobTypeName(type);
    if (row < 0) {
        DRISKWARNING("QL_FinishGlobRead(%s,%d):Not in queue?", name, number);
        return;
    }
    if (row == g_loader.current) {
        // The reading may stall the frame: the sound output queues what it
        // can first. The debug settings show the early load.
        SoundOutput().Prefill();
        if (ShowGlobLoadsFlag()) NoticePrintf("Prematurely Loading %s %d", name, number);
        ReopenClosedFile();
        // All that is left, even nothing: a glob of size 0 is complete too.
        ReadPiece(g_loader.rows[row].bytesLeft);
        if (ShowGlobLoadsFlag()) NoticePrintf("Loaded %s %d prematurely", name, number);
        if (StopOnGlobLoadsFlag()) MessageBoxPrintf("Loaded %s %d prematurely", name, number);
        return;
    }
    bool loaded;
    {
        TraceScope trace(kActivityFinishOtherRow);
        loaded = LoadGlob(type, number);
    }
    // The load may have dropped the row itself (a block of another size
    // than the index said).
    const int still = FindRow(type, number);
    if (still >= 0) EndRow(still);
    SetGlobQueued(type, number, false);
    // A glob with nowhere to load from keeps no unread memory.
    if (!loaded) NukeGlob(type, number);
}

void QL_KillGlobInQueue(int type, int number) {
    const int row = FindRow(type, number);
    if (row >= 0) EndRow(row);
}

bool QL_IsGlobInQueue(int type, int number) {
    return IsGlobQueued(type, number);
}

int QL_GetGlobLoadProgress(int type, int number) {
    if (QL_IsGlobInQueue(type, number)) {
        const int row = FindRow(type, number);
        if (row < 0) return -1;
        const QL_QueueEntry& r = g_loader.rows[row];
        if (r.size == 0) return 100;
        return static_cast<int>((static_cast<int64_t>(r.size) - r.bytesLeft) * 100 / r.size);
    }
    return GetRawGlobAddr(type, number) ? 100 : -1;
}

int QL_MinMSecNeeded() {
    return g_loader.minMSecNeeded;
}

int32_t QL_DriveSpeed() {
    return g_loader.speed;
}

const QL_QueueEntry& QL_QueueRow(int row) {
    return g_loader.rows[row >= 0 && row < kQueueRows ? row : 0];
}

int QL_CurrentRow() {
    return g_loader.current;
}

int QL_LoaderFile() {
    return g_loader.file;
}

void ResetBackgroundLoader() {
    g_loader = LoaderState{};
}
