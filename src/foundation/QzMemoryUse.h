#pragma once

// How the process's allocator keeps memory.

namespace QzMemoryUse {

/// Blocks up to this size come from the heap (larger ones are mapped apart).
constexpr long cKeptAllocationBytes = 32L * 1024 * 1024;
/// Free heap up to this size stays mapped.
constexpr long cKeptFreeBytes = 128L * 1024 * 1024;

/// Keeps memory the program frees for its next use instead of handing it back to the kernel at
/// once: a document read allocates tens of megabytes and frees them, and the C library's default
/// gives those pages back after each read (and maps the largest blocks apart), so the next read
/// faults every page in again. Called first thing by the program, before any thread starts, and by
/// the document engine before its first read (once per process; later calls do nothing).
void KeepFreedMemoryForReuse();

} // namespace QzMemoryUse
