#include "foundation/QzMemoryUse.h"

#include <malloc.h>

namespace QzMemoryUse {

void KeepFreedMemoryForReuse()
{
    // Setting either turns off the library's own adjustment of both, which starts at 128 kB and
    // grows only once a large block has been freed.
    ::mallopt(M_MMAP_THRESHOLD, int(cKeptAllocationBytes));
    ::mallopt(M_TRIM_THRESHOLD, int(cKeptFreeBytes));
}

} // namespace QzMemoryUse
