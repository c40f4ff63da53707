// The resource store: every resource of a game and every working block of the
// engine lives as a glob named by (type, number). This is the directory of
// globs and the policy that keeps them in the glob heap: loading on demand,
// ageing, locking and sticking, purging the least useful globs when memory
// runs short, moving globs off the heap, binding buffer globs to outside
// memory, and the clean-up at restart.
//
// An address from GetGlobAddr is valid only until the next call that may
// allocate (GetGlobAddr of an absent glob, AllocateGlob, a compaction).
#pragma once

#include <cstdint>

struct GlobLoadRequest;  // store/glob_load.h

// Glob types; numbers of a type run from 1 to its count - 1.
inline constexpr int kGlobRoom = 1;
inline constexpr int kGlobScript = 2;
inline constexpr int kGlobCostume = 3;
inline constexpr int kGlobSound = 4;
inline constexpr int kGlobInventory = 5;
inline constexpr int kGlobCharset = 6;
inline constexpr int kGlobArray = 7;
inline constexpr int kGlobActorName = 9;
inline constexpr int kGlobBuffer = 10;
inline constexpr int kGlobScaleTable = 11;
inline constexpr int kGlobTemp = 12;
inline constexpr int kGlobFlobject = 13;
inline constexpr int kGlobBoxes = 14;
inline constexpr int kGlobNewName = 16;
inline constexpr int kGlobSpoolBuffer = 17;
inline constexpr int kGlobRoomImage = 18;
inline constexpr int kGlobImages = 19;
inline constexpr int kGlobTalkie = 20;
inline constexpr int kMaxGlobType = 20;

// TimeStamp bits.
inline constexpr uint8_t kGlobLockedBit = 0x80;
inline constexpr uint8_t kGlobAgeMask = 0x7F;
// Status bits.
inline constexpr uint8_t kGlobStuckBit = 0x01;
inline constexpr uint8_t kGlobCleanBit = 0x08;
inline constexpr uint8_t kGlobModifiedBit = 0x10;
inline constexpr uint8_t kGlobQueuedBit = 0x20;
inline constexpr uint8_t kGlobOffHeapBit = 0x40;

// GlobSize entry when the index does not give the size; DiskOffset entry of a
// glob that does not exist.
inline constexpr uint32_t kGlobSizeNotGiven = 0xFFFFFFFF;
inline constexpr uint32_t kGlobNotOnDisk = 0xFFFFFFFF;

inline constexpr int kNumRedirectGlobs = 4;

// The fixed description of a glob type (table slot 0..20).
struct GlobType {
    uint32_t id;       // block ID on disk; "NONE" for types without disk data
    const char* name;  // used in messages
    int fixedCount;    // count of the types with a fixed count; 0 for those sized by the index
    bool onDisk;       // data on disk
    bool soundFlag;    // never purged while in use
};
const GlobType& GetGlobType(int type);

// Registers a type with count entries (numbers 0..count - 1, 0 unused) and
// allocates its directory arrays, all zero; the disk arrays start as
// "not on disk" and "size not given". The index reader calls it for every
// type, with the count from its maxima or the type's fixed count.
void RegisterGlobType(int type, int count);
// Count of a type; 0 while it is not registered.
int GlobCount(int type);
const char* GlobTypeName(int type);

// Directory entry index (0..count - 1) of a disk type, as the index gives it.
void SetGlobDiskEntry(int type, int index, uint8_t diskNumber, uint32_t diskOffset, uint32_t globSize);
uint32_t GetGlobDiskOffset(int type, int number);
uint32_t GetGlobIndexSize(int type, int number);

// Fatal "%s Illegal Glob type %d, %d" or "%s Illegal Glob %s %d" (with the
// range suffix) unless type is 1..20 and number 1..count - 1.
void CheckGlob(const char* operation, int type, int number);

uint8_t* GetGlobAddr(int type, int number);
// GetGlobAddr that also gives GlobDirectoryEntry of the glob, with one check.
uint8_t* GetGlobAddr(int type, int number, uint8_t* const*& entry);
// GetGlobAddr's common case alone: for a resident glob fetched lately, with
// nothing to validate, finish, redirect or ask the plug-in, GetGlobAddr with
// its entry. Anything else (and every fetch with the plain paths on) answers
// nullptr, with nothing changed: it needs
// GetGlobAddr itself (which may load, or report).
uint8_t* FetchYoungGlob(int type, int number, uint8_t* const*& entry);
// The directory columns that the common fetch reads, by type, for callers
// that make it inline (the script machine's starts and returns): a type's
// entries while the common fetch may serve it, else all null with a count
// of 0 (the buffer type, a heap to validate, the setting not read yet, the
// plain paths). The store keeps them in step with its directories; a plug-in
// serving globs is the caller's own test.
struct GlobFetchColumns {
    uint8_t* const* addrTable = nullptr;
    const uint8_t* timeStamp = nullptr;
    uint8_t* status = nullptr;
    int count = 0;
};
extern GlobFetchColumns g_globFetchColumns[kMaxGlobType + 1];
// The directory entry that holds the glob's address (on or off the heap). It
// stays valid until the type is registered again; a move, a purge or a free
// of the glob changes what it holds.
uint8_t* const* GlobDirectoryEntry(int type, int number);
uint8_t* GetRawGlobAddr(int type, int number);
// The lowest number 1..count - 1 of the type whose GetRawGlobAddr answers
// nullptr, or 0 where every one holds a glob.
int FirstAbsentGlob(int type);
uint8_t* AllocateGlob(int type, int number, int32_t size);
// AllocateGlob that answers nullptr, with the glob absent, where AllocateGlob
// reports a size the heap cannot hold or a heap out of memory.
uint8_t* TryAllocateGlob(int type, int number, int32_t size);
// Whether AllocateGlob (type, number, size) can be had without running out
// of memory: the size fits in the free space together with the glob's own
// block and every block that a purge for space may free.
bool CanAllocateGlob(int type, int number, int32_t size);
void NukeGlob(int type, int number);
// Loads the glob unless it is resident; a resident glob still queued for
// background loading is read to its end at once. Number 0 does nothing.
void EnsureGlobLoaded(int type, int number);
// Reads the glob from its room's data, trying five times before the read
// error dialog and again after it; false when the index says that it does
// not exist.
bool LoadGlob(int type, int number);
// Reads the block at the file's position into the glob; true on success. A
// read that fails frees the glob.
bool ReadGlobFromFile(int slot, int type, int number);
// What a read of a glob from a loose file came to. The opcodes that read one
// tell scripts through the failure flag: 0 read, 1 failed; a file that could
// not be opened (a warning) leaves the flag as it was.
enum class LooseGlobRead { kNotOpened, kRead, kFailed };
// Opens the named file unmasked and reads the glob from its start.
LooseGlobRead LoadGlobFromFile(const char* path, int type, int number);

// Where a disk glob lies, as the directory gives it. TryResolveGlobLoad
// answers false, with disk 0, for a glob without a room; ResolveGlobLoad
// reports a glob outside the directory or without a room as fatal
// "%s %d undefined".
bool TryResolveGlobLoad(int type, int number, GlobLoadRequest* request);
GlobLoadRequest ResolveGlobLoad(int type, int number);

// Size of the glob's block, from the index or else from its data file.
int32_t GetGlobSize(int type, int number);
// Size of the resident glob's memory block; -1 when absent.
int32_t GetGlobHeapSize(int type, int number);
int GetGlobDiskNumber(int type, int number);

void GLOBLOCKED(int type, int number);
void GLOBUNLOCKED(int type, int number);
bool ISGLOBLOCKED(int type, int number);
void GLOBSTUCK(int type, int number);
void GLOBUNSTUCK(int type, int number);
bool ISGLOBSTUCK(int type, int number);
void GLOBMODIFIED(int type, int number);
void GLOBUNMODIFIED(int type, int number);
bool ISGLOBMODIFIED(int type, int number);
bool ISGLOBCLEAN(int type, int number);
bool ISGLOBOFFHEAP(int type, int number);

// Queued-for-background-loading bit, set and cleared by the background loader.
void SetGlobQueued(int type, int number, bool queued);
bool IsGlobQueued(int type, int number);

void SetGlobAge(int type, int number, int age);
int GetGlobAge(int type, int number);
void AgeAllGlobs();
// With the plain paths on, AgeAllGlobs ages every stamp of every type one at
// a time and GetGlobAddr takes the whole fetch: the references that tests
// compare the windowed pass and the inline fetch with.
void SetPlainGlobPaths(bool plain);

uint8_t* GetStuckGlobAddr(int type, int number);
// Sticks both and makes both resident; callers fetch the addresses afterwards.
void StickGlobPair(int typeA, int numberA, int typeB, int numberB);
void UnstickGlobPair(int typeA, int numberA, int typeB, int numberB);

void MakeGlobOffHeap(int type, int number, int flag);

uint8_t* AllocateRedirectGlob(int type, int number, int32_t size, uint8_t* memory);
bool IsGlobRedirected(int type, int number);
void InitRedirectGlobs();

int PurgeGlobsByAge(int threshold);
void FreeGlobsForSpace(int32_t size);
void FreeAllUnusedGlobs();
void NukeNonDiskGlobs();
// Frees every disk glob that is held (GetRawGlobAddr answers an address),
// marked modified and not stuck: it is read from disk again when next used.
void NukeModifiedDiskGlobs();

// Every resident disk glob that is not queued must begin with four letters
// or digits; otherwise fatal "Glob %s number %d failed ID check (0x%08lx)".
void ValidateGlobHeap();

// Element data of a script array: its glob's address behind the array header.
uint8_t* GetArrayDataAddr(int type, int number);

// ---- Users (glob_users.cpp) ----
// Whether the glob's user still needs it: a purge passes over a glob in use.
bool IsGlobInUse(int type, int number);
// Whether a script slot runs the script.
bool IsScriptInAnySlot(int script);

// Whether an AllocateGlob is running (sound callbacks wait for its end).
bool IsGlobAllocationInProgress();

// Frees every glob, the directory arrays and the redirect table, and forgets
// the settings read (shutdown and tests). The heap itself is left alone.
void ResetGlobStore();
