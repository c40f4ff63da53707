#include "Libs/Orbenlib/toolmem.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

// The live blocks with their source names: the leak report of the tests.
struct ToolMemState {
    std::mutex lock;
    std::unordered_map<void*, const char*> live;
    int failCountdown = 0;
    size_t blockLimit = 0;
};

ToolMemState& State() {
    static ToolMemState* state = new ToolMemState;  // outlives every static that frees a block
    return *state;
}

// True when the allocation about to be made is the one a test asked to fail,
// or larger than the test's limit.
bool FailThisOne(ToolMemState& s, size_t bytes) {
    if (s.blockLimit != 0 && bytes > s.blockLimit) return true;
    if (s.failCountdown <= 0) return false;
    return --s.failCountdown == 0;
}

void* Track(ToolMemState& s, void* block, const char* source) {
    if (block) s.live[block] = source ? source : "";
    return block;
}

}  // namespace

void* TOOLMEM_Calloc(size_t count, size_t size, const char* source) {
    ToolMemState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    const size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
    if (FailThisOne(s, bytes)) return nullptr;
    return Track(s, std::calloc(count, size), source);
}

void* TOOLMEM_Malloc(size_t size, const char* source) {
    ToolMemState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (FailThisOne(s, size)) return nullptr;
    return Track(s, std::malloc(size), source);
}

void TOOLMEM_Free(void* block) {
    if (!block) return;
    ToolMemState& s = State();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.live.erase(block);
    }
    std::free(block);
}

void TOOLMEM_FailAfter(int n) {
    ToolMemState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.failCountdown = n > 0 ? n : 0;
}

void TOOLMEM_LimitBlockSize(size_t bytes) {
    ToolMemState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.blockLimit = bytes;
}

bool TOOLMEM_FailPending() {
    ToolMemState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.failCountdown > 0;
}

std::vector<std::string> TOOLMEM_LiveSources() {
    ToolMemState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    std::vector<std::string> sources;
    for (const auto& [block, source] : s.live) sources.emplace_back(source);
    return sources;
}
