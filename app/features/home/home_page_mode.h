#pragma once

namespace quorvel {

// The page mode of the whole home tab. QML reads it as its int value.
enum class HomePageMode { normal = 0, editing = 1, brightness = 2 };

} // namespace quorvel
