#pragma once

// Reading a chapter-sized document inflates and parses buffers of several hundred kilobytes. With
// glibc's defaults such buffers are mapped and unmapped on every document, and a folder scan then
// spends more time in page faults than in parsing; keeping freed memory in the heap lets the next
// document reuse it.

namespace DocxMemory {

/// Raises the allocator's mapping and trimming thresholds once per process (idempotent, cheap).
void KeepFreedMemoryForReuse();

} // namespace DocxMemory
