/*
 * Advises huge pages only for the whole 2 MB pages that lie inside a buffer.
 */
#include "packages/hue_image_to_colors/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace quorvel::hue_image_to_colors {

void adviseHugePages(void* data, std::size_t size)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up and end rounds down: 3 MB from 1 MB gives the single page 2–4 MB.
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
    if (data && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace quorvel::hue_image_to_colors
