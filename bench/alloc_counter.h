#pragma once
// The bench binary counts every heap allocation: malloc, calloc, realloc and the aligned kinds,
// through which operator new allocates too, so C libraries' allocations count as well as C++ ones.

namespace salvo::bench {

/// Heap allocations since the process started.
long allocationCount();

}  // namespace salvo::bench
