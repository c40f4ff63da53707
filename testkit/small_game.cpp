/*
 * Sizes the engine from one IndexMaxima in game-start order: an optional heap first, then glob
 * types, then tables.
 */
#include "testkit/small_game.h"

#include <stdexcept>
#include <string>

#include "engine/engine.h"
#include "store/glob_heap.h"

namespace testkit {

void SizeSmallGame(const IndexMaxima& maxima) {
    if (maxima.heapKb > 0 && !InitHeap(int32_t{maxima.heapKb} * 1024, 1))
        throw std::runtime_error("no heap of " + std::to_string(maxima.heapKb) + " KB");
    RegisterGlobTypes(maxima);
    SizeTablesFromIndex(maxima);
}

}  // namespace testkit
