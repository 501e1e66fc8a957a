#pragma once

// Counts every operator new of the benchmark program, so that a benchmark can
// report how many allocations its loop made.
long long AllocationCount();
