#pragma once

// The debug document of one image palette call: every step of the output
// flow, the picks, the bins and the structure analyses, as one line of JSON.
// It is written only while a path is set (hue_recovered_set_debug_json_path).

#include <string>
#include <vector>

#include "palette/debug_records.h"
#include "palette/palette_types.h"

namespace hue_recovered {

// The process-wide debug path. Calls may run on any thread: each extraction
// takes its own copy of the path.
class DebugJsonPath {
public:
    DebugJsonPath() = delete;
    static void Set(const char* path);  // null empties it
    static std::string Get();
};

struct RecoveredDebug {
    const std::vector<PickStepDebug>* pickSteps = nullptr;
    const ExtractorBinsDebug* bins = nullptr;
    const StructuredSelectionDebug* structured = nullptr;
    const PickDiagnosticsDebug* diagnostics = nullptr;
    const std::vector<PaletteEntry>* picked = nullptr;
    const std::vector<PaletteEntry>* beforeSetMax = nullptr;
    const std::vector<PaletteEntry>* afterSetMax = nullptr;
    const std::vector<PaletteEntry>* afterSort = nullptr;
    const std::vector<PaletteEntry>* afterRemap = nullptr;
    const std::vector<WeightedXyb>* xybPalette = nullptr;
    WhiteResult white;
    double extractorMetric = 0.0;
};

// The document's text without its line feed. Numbers print as a default
// stream does (6 significant digits) in every locale; a number that is not
// finite prints as null. `pickDiagnostics` stands for the
// HUE_RECOVERED_PICK_DIAGNOSTICS switch. Null records print as empty ones.
std::string FormatRecoveredDebug(const RecoveredDebug& debug, bool pickDiagnostics);

// Writes the document (and a line feed) over the file at the debug path, when
// one is set, mode 0600; a file that cannot be written is skipped silently.
void WriteRecoveredDebug(const RecoveredDebug& debug);

}  // namespace hue_recovered
