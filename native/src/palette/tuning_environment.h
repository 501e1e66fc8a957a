#pragma once

// The one reader of the HUE_RECOVERED_ tuning keys. Numbers parse as strtod
// and strtol (base 10) do in the C locale, whatever locale the process runs
// under, and are taken only when the whole text parses; a value that is not
// finite, or an integer outside int32, is ignored like any unparsable text.

#include <cstdint>
#include <optional>

namespace hue_recovered {

// The variable's text, or null when it is unset.
const char* TuningText(const char* key);

// Set, non-empty and not starting with '0'.
bool TuningFlag(const char* key);

// Unset or empty gives `fallback`; otherwise on unless it starts with '0'.
bool TuningFlagOr(const char* key, bool fallback);

std::optional<double> TuningNumber(const char* key);
std::optional<int32_t> TuningInteger(const char* key);

// The parsed number, or `fallback` when the key is unset or does not parse.
double TuningNumberOr(const char* key, double fallback);

// The inverted switch: strict unless HUE_RECOVERED_STRICT_EXTRACTOR starts
// with '0' (an empty value keeps strict mode).
bool StrictExtractorMode();

// True when HUE_RECOVERED_ENTRYPOINT is unset, empty or exactly
// "extract_palette_and_white".
bool DefaultEntryPointMode();

// Whether the class-based pipeline lifts every colour to full brightness
// before sorting: HUE_RECOVERED_PRE_SORT_SETMAX decides, and when it is unset
// or empty the entry-point mode does.
bool PreSortSetMaxMode();

// The text parsers behind the readers, for callers that hold the text.
std::optional<double> ParseTuningNumber(const char* text);
std::optional<int32_t> ParseTuningInteger(const char* text);

}  // namespace hue_recovered
