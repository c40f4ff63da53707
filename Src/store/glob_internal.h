// What the files of the glob store share: the directory arrays of each type,
// the rows of the redirect table and the few helpers over them. The store is
// split by concern (globs.cpp: the directory, status, fetching and loading;
// glob_alloc.cpp: allocation, freeing for space and purging;
// glob_redirect.cpp: redirected buffer globs; glob_users.cpp: whether a glob
// is in use), and only those files include this header; everyone else goes
// through globs.h.
#pragma once

#include <cstdint>

#include "store/globs.h"

namespace glob_store {

struct GlobDirectory {
    int count = 0;
    uint8_t** addrTable = nullptr;
    uint8_t* timeStamp = nullptr;
    // Entries agingBegin .. agingEnd - 1 hold every age that the ageing pass
    // changes (1..126): an age is set only through SetAgeKeepingLock, which
    // widens them, and outside them each age is 0 or 127.
    int agingBegin = 0;
    int agingEnd = 0;
    uint8_t* status = nullptr;
    uint8_t* diskNumber = nullptr;
    uint32_t* diskOffset = nullptr;
    uint32_t* globSize = nullptr;
};

struct RedirectGlobEntry {
    bool inUse = false;
    bool ownsMemory = false;
    int type = 0;
    int number = 0;
    int32_t size = 0;
    uint8_t* address = nullptr;
};

// ---- globs.cpp ----
// The directory of a type (1..kMaxGlobType; the caller has checked it).
GlobDirectory& Dir(int type);
// Sets the age and keeps the locked bit, widening the ageing window.
void SetAgeKeepingLock(int type, int number, int age);
void SetStatusBit(const char* operation, int type, int number, uint8_t bit, bool on);
bool IsResident(int type, int number);
// Memory of a resident glob goes back where it came from: the heap or the
// tracked allocator.
void ReleaseMemory(uint8_t* address);

// ---- glob_redirect.cpp ----
// The row that redirects the glob; nullptr when none does.
RedirectGlobEntry* FindRedirect(int type, int number);
// Frees the memory the table owns and empties it.
void ResetGlobRedirects();

// ---- glob_alloc.cpp ----
// Back to no allocation under way (module reset).
void ResetGlobAllocation();

// ---- glob_users.cpp ----
// The allocation policy scripts choose (0 when the variable does not exist).
int GlobAllocationPolicy();

}  // namespace glob_store
