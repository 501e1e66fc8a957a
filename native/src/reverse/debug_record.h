#pragma once

// The JSON-lines record of an extraction, appended to the file a caller
// names: the image, the settings, every bin, every greedy step, the sorter's
// working and the final palette.

#include <cstdint>
#include <string>
#include <vector>

#include "reverse/clustering.h"
#include "reverse/greedy_pick.h"
#include "reverse/reverse_types.h"

namespace hue_reverse {

// An empty path or null turns the record off.
void SetDebugJsonlPath(const char* path);
std::string DebugJsonlPath();

// JSON string contents: quote, backslash and every control byte escaped
// (control bytes as \u00XX), so that the line is always valid JSON.
std::string JsonEscape(const std::string& text);

struct DebugRecordInputs {
    const ImageView* image = nullptr;
    int32_t paletteSize = 0;
    const ExtractorParams* params = nullptr;
    double darkThreshold = 0.0;
    double avgV = 0.0;
    const std::vector<Bin>* rawBins = nullptr;
    const std::vector<Bin>* bins = nullptr;
    const std::vector<PickStepDebug>* pickSteps = nullptr;
    const std::vector<Bin>* pickedBins = nullptr;
    const std::vector<Rgb>* inputColors = nullptr;
    const std::vector<Rgb>* palette = nullptr;
    const WrapperDebugState* wrapper = nullptr;
    bool applied = false;
    bool preservePickedOrder = false;
};

// The record as one line, without the newline.
std::string BuildExtractionDebugJson(const DebugRecordInputs& in);

// Appends the record and a newline when a path is set.
void AppendExtractionDebugJson(const DebugRecordInputs& in);

}  // namespace hue_reverse
