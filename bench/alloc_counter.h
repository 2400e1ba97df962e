#pragma once
// The bench binary counts every C++ allocation (operator new), so a benchmark can show how many
// its timed code makes. Box2D and SQLite allocate through malloc and are not counted.

namespace salvo::bench {

/// Allocations through operator new since the process started.
long allocationCount();

}  // namespace salvo::bench
