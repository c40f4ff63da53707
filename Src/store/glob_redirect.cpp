// Redirected globs: a buffer glob whose memory lies outside the heap, either
// memory its owner hands in or a block the store takes for it. A redirected
// glob is never moved, purged or freed by the store; a new redirect of the
// same glob replaces the old one.
#include "core/error_report.h"
#include "store/glob_internal.h"
#include "store/globs.h"
#include "system/tracked_memory.h"

using namespace glob_store;

namespace {

struct GlobRedirects {
    RedirectGlobEntry redirects[kNumRedirectGlobs];
};

GlobRedirects g_redirect;

}  // namespace

RedirectGlobEntry* glob_store::FindRedirect(int type, int number) {
    for (RedirectGlobEntry& r : g_redirect.redirects)
        if (r.inUse && r.type == type && r.number == number) return &r;
    return nullptr;
}

uint8_t* AllocateRedirectGlob(int type, int number, int32_t size, uint8_t* memory) {
    if (type != kGlobBuffer) DRISKERROR("Unable to redirect glob (%s,%d)", GlobTypeName(type), number);
    if (RedirectGlobEntry* old = FindRedirect(type, number)) {
        if (old->ownsMemory) PM_free(old->address);
        *old = RedirectGlobEntry{};
    }
    RedirectGlobEntry* row = nullptr;
    for (RedirectGlobEntry& r : g_redirect.redirects)
        if (!r.inUse) {
            row = &r;
            break;
        }
    if (!row) DRISKERROR("AllocateRedirectGlob():Out of handles!");
    bool owns = memory == nullptr;
    if (owns) {
        memory = size >= 0 ? static_cast<uint8_t*>(PM_malloc(static_cast<size_t>(size), "Redirected glob")) : nullptr;
        if (!memory) DRISKERROR("AllocateRedirectGlob():Out of memory!");
    }
    *row = RedirectGlobEntry{true, owns, type, number, size, memory};
    return memory;
}

bool IsGlobRedirected(int type, int number) { return FindRedirect(type, number) != nullptr; }

void InitRedirectGlobs() {
    for (RedirectGlobEntry& r : g_redirect.redirects) r = RedirectGlobEntry{};
}

void glob_store::ResetGlobRedirects() {
    for (RedirectGlobEntry& r : g_redirect.redirects)
        if (r.inUse && r.ownsMemory) PM_free(r.address);
    InitRedirectGlobs();
}
