/*
 * Reads tuning switches from environment variables. Flags count as true when set, non-empty and
 * not starting with '0'. Numbers are parsed under the C locale and rejected unless the whole
 * string is consumed and the result is finite, or for integers fits in 32 bits. The mode helpers
 * build on these with their own defaults.
 */
#include "palette/tuning_environment.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace hue_recovered {

namespace {

// A process that follows its environment's locale (Qt sets it) would read
// "1.5" as 1 under a decimal comma; the C locale object never changes.
locale_t CLocale() {
    // newlocale runs once, on the first call; if it fails, the null result is kept and every
    // numeric parse returns nullopt.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

constexpr char kDefaultEntryPoint[] = "extract_palette_and_white";

}  // namespace

const char* TuningText(const char* key) { return std::getenv(key); }

bool TuningFlag(const char* key) {
    const char* text = TuningText(key);
    // Only the first character decides, so "0.5" and "00" read as false while "no" reads as true.
    return text != nullptr && text[0] != '\0' && text[0] != '0';
}

bool TuningFlagOr(const char* key, bool fallback) {
    const char* text = TuningText(key);
    if (text == nullptr || text[0] == '\0') return fallback;
    return text[0] != '0';
}

std::optional<double> ParseTuningNumber(const char* text) {
    if (text == nullptr || text[0] == '\0') return std::nullopt;
    const locale_t locale = CLocale();
    if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(text, &end, locale);
    // Rejects text with nothing parsed, trailing text such as "1.5x", and infinities or NaN.
    if (end == text || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int32_t> ParseTuningInteger(const char* text) {
    if (text == nullptr || text[0] == '\0') return std::nullopt;
    const locale_t locale = CLocale();
    if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long value = strtol_l(text, &end, 10, locale);
    if (end == text || *end != '\0' || errno == ERANGE) return std::nullopt;
    // long may be wider than 32 bits, so a value like 3000000000 can pass strtol_l without ERANGE
    // and is rejected here.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::optional<double> TuningNumber(const char* key) { return ParseTuningNumber(TuningText(key)); }

std::optional<int32_t> TuningInteger(const char* key) { return ParseTuningInteger(TuningText(key)); }

double TuningNumberOr(const char* key, double fallback) { return TuningNumber(key).value_or(fallback); }

bool StrictExtractorMode() { return TuningFlagOr("HUE_RECOVERED_STRICT_EXTRACTOR", true); }

bool DefaultEntryPointMode() {
    const char* text = TuningText("HUE_RECOVERED_ENTRYPOINT");
    // Unset or empty means the default entry point; any other value counts only on an exact,
    // full-length match.
    if (text == nullptr || text[0] == '\0') return true;
    return std::strlen(text) == sizeof kDefaultEntryPoint - 1 &&
           std::memcmp(text, kDefaultEntryPoint, sizeof kDefaultEntryPoint - 1) == 0;
}

bool PreSortSetMaxMode() {
    const char* text = TuningText("HUE_RECOVERED_PRE_SORT_SETMAX");
    // An explicit value wins; otherwise the mode follows whether the default entry point is in
    // use.
    if (text == nullptr || text[0] == '\0') return DefaultEntryPointMode();
    return text[0] != '0';
}

}  // namespace hue_recovered
