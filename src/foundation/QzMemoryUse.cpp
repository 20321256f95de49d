#include "foundation/QzMemoryUse.h"

#include <malloc.h>
#include <mutex>

namespace QzMemoryUse {

void KeepFreedMemoryForReuse()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Setting either turns off the library's own adjustment of both, which starts at 128 kB and
        // grows only once a large block has been freed.
        ::mallopt(M_MMAP_THRESHOLD, int(cKeptAllocationBytes));
        ::mallopt(M_TRIM_THRESHOLD, int(cKeptFreeBytes));
    });
}

} // namespace QzMemoryUse
