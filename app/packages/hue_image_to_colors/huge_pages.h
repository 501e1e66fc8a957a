#pragma once

#include <cstddef>

namespace quorvel::hue_image_to_colors {

// Asks the kernel to back the 2 MB-aligned interior of a fresh, untouched
// buffer with huge pages. A photo's buffers are tens of megabytes written
// once: with 4 kB pages their first touch alone costs more than the
// conversion that fills them. Only advice: where it is not taken, nothing
// changes.
void adviseHugePages(void* data, std::size_t size);

} // namespace quorvel::hue_image_to_colors
