#pragma once

#include <cstddef>

// Counts every operator new of the benchmark program, so that a benchmark can
// report how many allocations its loop made, and follows the bytes the
// program holds through operator new, with their high-water mark.
long long AllocationCount();
size_t HeapBytesInUse();
size_t HeapPeakBytes();
// Starts a new high-water mark from the bytes held now.
void ResetHeapPeak();
