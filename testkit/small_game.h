// A small engine for the tests, fuzz targets and benchmarks that drive the
// modules without a game on disk: sized as a game start sizes the engine
// from its index file's maxima.
#pragma once
#include "store/index_file.h"

namespace testkit {

// Sizes the engine as a game start does for an index with these maxima: a
// heap of heapKb kilobytes (the heap is left alone when heapKb is 0), each
// glob type with its count and the fixed-count types at theirs, and the
// tables SizeTablesFromIndex sizes. Throws std::runtime_error when the heap
// cannot be had.
void SizeSmallGame(const IndexMaxima& maxima);

}  // namespace testkit
