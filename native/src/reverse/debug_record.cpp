/*
 * Builds a one-line JSON record of an extraction run and appends it to a file whose path is kept
 * in process-wide storage. SetDebugJsonlPath and DebugJsonlPath guard that path with one mutex,
 * and AppendExtractionDebugJson takes a copy of it, opens the file, calls BuildExtractionDebugJson
 * and writes under a second mutex. The record is assembled through the small Json writer, whose
 * fresh flag decides where commas go, plus helpers for HSV, points, bins, index lists and
 * matrices. WriteSorter runs the path sorter again on the input colours to record how it worked.
 * The builder dereferences every pointer field of DebugRecordInputs, so all of them must be set.
 */
#include "reverse/debug_record.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "reverse/color_conversions.h"
#include "reverse/extraction_settings.h"
#include "reverse/path_sort.h"

namespace hue_reverse {

namespace {

// Function-local statics are built on first use, so the mutex and path exist before any caller
// needs them, whatever the static initialisation order.
std::mutex& PathMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read and replaced only while PathMutex is held.
std::string& PathStorage() {
    static std::string path;
    return path;
}

// Records are written whole, one at a time: a line of one run never lands
// inside a line of another.
std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}

// Appends JSON tokens to one string. m_fresh is true right after an opening bracket or a key, so
// the next value gets no leading comma. Nesting is not checked: callers must balance Open and
// Close themselves.
class Json {
public:
    // Reserves 64 KiB so that a long record with matrices and bins grows with fewer reallocations.
    Json() { m_text.reserve(1 << 16); }

    void Raw(const char* text) { m_text += text; }
    // The key is written without escaping; every call in this file passes a literal name. Setting
    // m_fresh stops Separate from putting a comma between the colon and the value.
    void Key(const char* key) {
        Separate();
        m_text += '"';
        m_text += key;
        m_text += "\":";
        m_fresh = true;
    }
    // "%.6f" in the C locale; a value that is not finite is null.
    void Number(double value) {
        Separate();
        if (!std::isfinite(value)) {
            m_text += "null";
        } else {
            // 400 bytes is enough for "%.6f" of the largest finite double: about 309 integer
            // digits, a sign, a point, six decimals and the terminator.
            char buffer[400];
            // uselocale changes only this thread's locale, so the decimal point is '.' without
            // touching other threads. The previous locale is restored straight away.
            const locale_t previous = uselocale(CLocale());
            std::snprintf(buffer, sizeof buffer, "%.6f", value);
            uselocale(previous);
            m_text += buffer;
        }
        m_fresh = false;
    }
    void Integer(long long value) {
        Separate();
        m_text += std::to_string(value);
        m_fresh = false;
    }
    void Bool(bool value) {
        Separate();
        m_text += value ? "true" : "false";
        m_fresh = false;
    }
    void String(const std::string& value) {
        Separate();
        m_text += '"';
        m_text += JsonEscape(value);
        m_text += '"';
        m_fresh = false;
    }
    void Open(char bracket) {
        Separate();
        m_text += bracket;
        m_fresh = true;
    }
    // No Separate here, so no comma comes before a closing bracket. Clearing m_fresh gives the
    // next sibling its comma: Open('{'), Key("x"), Number(1), Close('}'), Key("y") writes
    // {"x":1.000000},"y":.
    void Close(char bracket) {
        m_text += bracket;
        m_fresh = false;
    }
    // The comma operator runs Key and then the value, just like two statements.
    void Field(const char* key, double value) { Key(key), Number(value); }
    void FieldInt(const char* key, long long value) { Key(key), Integer(value); }
    void FieldBool(const char* key, bool value) { Key(key), Bool(value); }
    std::string& Text() { return m_text; }

private:
    // A comma before every element but the first of a list or object.
    void Separate() {
        // Example: Open('['), Integer(3), Integer(5) writes [3,5]. The 3 follows a fresh bracket
        // and gets no comma; the 5 gets one.
        if (!m_fresh && !m_text.empty()) m_text += ',';
        m_fresh = false;
    }

    std::string m_text;
    bool m_fresh = true;
};

// Hue by sextant from max and min, scaled into [0, 1). When channels tie, r wins over g. A grey (d
// = 0) gives h = 0 and s = 0. Example: r=1, g=0, b=0.5 gives mx=1 and d=1, so h=(0-0.5)/1=-0.5,
// then /6 = -0.0833, then +1 = 0.9167, with s=1 and v=1.
void WriteHsv(Json* j, const Rgb& c) {
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double d = mx - mn;
    double h = 0.0, s = 0.0;
    if (d > 0.0) {
        if (mx == c.r) {
            h = (c.g - c.b) / d;
        } else if (mx == c.g) {
            h = (c.b - c.r) / d + 2.0;
        } else {
            h = (c.r - c.g) / d + 4.0;
        }
        h /= 6.0;
        if (h < 0.0) h += 1.0;
        s = mx > 0.0 ? d / mx : 0.0;
    }
    j->Field("h", h);
    j->Field("s", s);
    j->Field("v", mx);
}

void WritePoint(Json* j, const char* key, const Point& p) {
    j->Key(key);
    j->Open('{');
    j->Field("x", p.x);
    j->Field("y", p.y);
    j->Close('}');
}

// positionKey names the slot: "index" in the bin lists and "order" in the picked bins. The stored
// fields are written in table order, followed by the derived baseScore from BaseBinScore and the
// bin's HSV converted back to RGB.
void WriteBin(Json* j, const char* positionKey, size_t position, const Bin& b) {
    j->Open('{');
    j->FieldInt(positionKey, static_cast<long long>(position));
    j->FieldInt("rawIndex", b.rawIndex);
    const std::pair<const char*, double> first[] = {
        {"h", b.h},           {"s", b.s},           {"v", b.v},           {"meanH", b.meanH},
        {"meanS", b.meanS},   {"meanV", b.meanV},   {"anchorH", b.anchorH}, {"anchorS", b.anchorS},
        {"anchorV", b.anchorV}, {"exemplarH", b.exemplarH}, {"exemplarS", b.exemplarS}, {"exemplarV", b.exemplarV},
        {"peakH", b.peakH},   {"peakS", b.peakS},   {"peakV", b.peakV}};
    for (const auto& [key, value] : first) j->Field(key, value);
    j->FieldInt("count", b.count);
    const std::pair<const char*, double> second[] = {
        {"occurrence", b.occurrence},
        {"weightedOccurrence", b.weightedOccurrence},
        {"salientOccurrence", b.salientOccurrence},
        {"importance", b.importance},
        {"importanceValueTerm", b.importanceValueTerm},
        {"importanceSatTerm", b.importanceSatTerm},
        {"salientImportance", b.salientImportance},
        {"salientImportanceValueTerm", b.salientImportanceValueTerm},
        {"salientImportanceSatTerm", b.salientImportanceSatTerm},
        {"anchorPresence", b.anchorPresence},
        {"anchorMix", b.anchorMix},
        {"brightnessGain", b.brightnessGain},
        {"saturationGain", b.saturationGain},
        {"hueShift", b.hueShift},
        {"splitSignal", b.splitSignal},
        {"splitFraction", b.splitFraction},
        {"splitGateVGap", b.splitGateVGap}};
    for (const auto& [key, value] : second) j->Field(key, value);
    j->FieldBool("brightSplitTriggered", b.brightSplitTriggered);
    j->Field("penalty", b.penalty);
    j->Field("baseScore", BaseBinScore(b));
    const Rgb rgb = HsvToRgb({b.h, b.s, b.v});
    j->Key("rgb");
    j->Open('{');
    j->Field("r", rgb.r);
    j->Field("g", rgb.g);
    j->Field("b", rgb.b);
    j->Close('}');
    j->Close('}');
}

// A bin's position is its index in the vector.
void WriteBins(Json* j, const char* key, const char* positionKey, const std::vector<Bin>& bins) {
    j->Key(key);
    j->Open('[');
    for (size_t i = 0; i < bins.size(); ++i) WriteBin(j, positionKey, i, bins[i]);
    j->Close(']');
}

void WriteIndices(Json* j, const char* key, const std::vector<int32_t>& indices) {
    j->Key(key);
    j->Open('[');
    for (int32_t i : indices) j->Integer(i);
    j->Close(']');
}

// Each row becomes a nested array, and ragged or empty rows are written as they are.
void WriteMatrix(Json* j, const char* key, const Matrix& m) {
    j->Key(key);
    j->Open('[');
    for (const std::vector<double>& row : m) {
        j->Open('[');
        for (double v : row) j->Number(v);
        j->Close(']');
    }
    j->Close(']');
}

// Gives 0 for an index outside the matrix, so an edge whose matrices are empty or short records 0
// rather than reading out of range.
double At(const Matrix& m, size_t i, size_t k) {
    return i < m.size() && k < m[i].size() ? m[i][k] : 0.0;
}

// Sorts inputColors again with a default SorterConfig, so the sorter section is present whether or
// not the pipeline sorted; "applied" tells which.
void WriteSorter(Json* j, const DebugRecordInputs& in) {
    const std::vector<Rgb>& colours = *in.inputColors;
    const SortExecutionDebug sort = ComputeSortExecutionDebug(colours, SorterConfig{});
    j->Key("sorter");
    j->Open('{');
    j->FieldBool("applied", in.applied);
    j->FieldBool("preservePickedOrder", in.preservePickedOrder);
    j->Key("config");
    j->Open('{');
    // A fixed literal, written as it stands rather than from the SorterConfig fields. Raw adds no
    // separator, and this text is the object's only content.
    j->Raw("\"closeLoop\":true,\"distanceMode\":2,\"whitePenalty\":true,\"directionMode\":1,\"luminanceWeight\":0.150000,"
           "\"exactSortMaxColors\":9,\"regionPenalties\":[1.200000,1.100000]");
    j->Close('}');
    WriteIndices(j, "pathBeforeDirection", sort.pathBeforeDirection);
    WriteIndices(j, "path", sort.path);
    WriteIndices(j, "finalPath", sort.finalPath);
    j->Field("totalCost", sort.totalCost);
    j->Field("endpointCost", sort.endpointCost);
    j->Field("maxEdgeCost", sort.maxEdgeCost);
    j->Field("minEdgeCost", sort.minEdgeCost);
    j->Field("directionForwardScore", sort.directionForwardScore);
    j->Field("directionReverseScore", sort.directionReverseScore);
    j->FieldBool("directionReversed", sort.directionReversed);
    j->FieldInt("warmCount", sort.warmCount);
    j->FieldInt("coolCount", sort.coolCount);
    j->FieldBool("hasYellowGreenBridge", sort.hasYellowGreenBridge);
    j->FieldBool("frontWarmBeforeTailCheck", sort.frontWarmBeforeTailCheck);
    j->FieldBool("backWarmBeforeTailCheck", sort.backWarmBeforeTailCheck);
    j->FieldBool("warmCoolReversed", sort.warmCoolReversed);
    j->Key("inputColors");
    j->Open('[');
    for (size_t i = 0; i < colours.size(); ++i) {
        const Rgb& c = colours[i];
        j->Open('{');
        j->FieldInt("index", static_cast<long long>(i));
        j->Field("r", c.r);
        j->Field("g", c.g);
        j->Field("b", c.b);
        j->Field("weight", c.weight);
        WriteHsv(j, c);
        // The sorter fills these only for 2 to 9 colours; otherwise the keys
        // are left out.
        if (i < sort.lstar.size() && i < sort.xy.size() && i < sort.warpXy.size()) {
            j->Field("lstar", sort.lstar[i]);
            WritePoint(j, "xy", sort.xy[i]);
            WritePoint(j, "warpXy", sort.warpXy[i]);
        }
        j->Close('}');
    }
    j->Close(']');
    WriteMatrix(j, "costMatrix", sort.costMatrix);
    WriteMatrix(j, "baseDistanceMatrix", sort.baseDistanceMatrix);
    WriteMatrix(j, "whitePenaltyMatrix", sort.whitePenaltyMatrix);
    WriteMatrix(j, "dxMatrix", sort.dxMatrix);
    WriteMatrix(j, "dyMatrix", sort.dyMatrix);
    WriteMatrix(j, "dlMatrix", sort.dlMatrix);
    j->Key("edges");
    j->Open('[');
    // One entry for each consecutive pair of path (not finalPath). n indices give n - 1 edges, and
    // no edge closes the loop. Example: path [2,0,1] gives 2→0 and 0→1.
    for (size_t k = 0; k + 1 < sort.path.size(); ++k) {
        const size_t from = static_cast<size_t>(sort.path[k]);
        const size_t to = static_cast<size_t>(sort.path[k + 1]);
        j->Open('{');
        j->FieldInt("order", static_cast<long long>(k));
        j->FieldInt("from", static_cast<long long>(from));
        j->FieldInt("to", static_cast<long long>(to));
        j->Field("baseDistance", At(sort.baseDistanceMatrix, from, to));
        j->Field("whitePenalty", At(sort.whitePenaltyMatrix, from, to));
        j->Field("dx", At(sort.dxMatrix, from, to));
        j->Field("dy", At(sort.dyMatrix, from, to));
        j->Field("dl", At(sort.dlMatrix, from, to));
        j->Field("cost", At(sort.costMatrix, from, to));
        j->Close('}');
    }
    j->Close(']');
    j->Close('}');
}

}  // namespace

// The copy is made before locking, so the lock covers only the swap. The old string ends up in
// copy and is freed after the lock is released, because the guard is destroyed first.
void SetDebugJsonlPath(const char* path) {
    std::string copy = path != nullptr ? std::string(path) : std::string();
    const std::lock_guard<std::mutex> lock(PathMutex());
    PathStorage().swap(copy);
}

// Returns a copy, so the caller's value stays the same after the lock is released.
std::string DebugJsonlPath() {
    const std::lock_guard<std::mutex> lock(PathMutex());
    return PathStorage();
}

std::string JsonEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

// Keys come in a fixed order: version, image, settings, wrapper flags, sorter, raw and filtered
// bins, greedy steps, picked bins, palette.
std::string BuildExtractionDebugJson(const DebugRecordInputs& in) {
    Json j;
    j.Open('{');
    j.Key("version");
    // The same text as kVersion in the pipeline's start log line, but the two are separate
    // literals.
    j.String("reverse-v3 extract2-cluster-calcbin-pick-sort pure-hsv-greedy");
    j.Key("image");
    j.Open('{');
    j.FieldInt("width", in.image->width);
    j.FieldInt("height", in.image->height);
    j.FieldInt("stride", in.image->stride);
    j.FieldInt("pixelFormat", in.image->pixelFormat);
    j.Close('}');
    j.FieldInt("paletteSize", in.paletteSize);
    j.Field("darkThreshold", in.darkThreshold);
    j.Field("avgV", in.avgV);
    j.Field("minOccurrenceThreshold", in.params->minOccurrenceThreshold);
    const WrapperDebugState& w = *in.wrapper;
    j.Key("wrapper");
    j.Open('{');
    j.Key("mode");
    j.String(w.mode);
    j.FieldBool("strictSo", w.strictSo);
    j.FieldBool("disableDominantFamilyRep", w.disableDominantFamilyRep);
    j.FieldBool("disableSplitTailReorder", w.disableSplitTailReorder);
    j.FieldBool("disableRoleSourceRep", w.disableRoleSourceRep);
    j.FieldBool("disableCorridorCompletion", w.disableCorridorCompletion);
    j.FieldBool("disableLightRemap", w.disableLightRemap);
    j.FieldBool("disablePathSelection", w.disablePathSelection);
    j.FieldBool("disableStructuredSelection", w.disableStructuredSelection);
    j.FieldBool("disableBridgeRefine", w.disableBridgeRefine);
    j.FieldBool("disableSplitSourceSelection", w.disableSplitSourceSelection);
    j.Close('}');
    WriteSorter(&j, in);
    WriteBins(&j, "rawBins", "index", *in.rawBins);
    WriteBins(&j, "bins", "index", *in.bins);
    j.Key("pickSteps");
    j.Open('[');
    // One object for each greedy step, holding its best pick and each top candidate with its score
    // parts and difference fields.
    for (const PickStepDebug& step : *in.pickSteps) {
        j.Open('{');
        j.FieldInt("pickNumber", step.pickNumber);
        j.FieldInt("bestIndex", step.bestIndex);
        j.Field("bestScore", step.bestScore);
        j.Key("topCandidates");
        j.Open('[');
        for (const CandidateDebug& c : step.topCandidates) {
            j.Open('{');
            j.FieldInt("index", c.index);
            j.Field("score", c.score);
            j.Field("diff", c.diff);
            j.Field("familyMass", c.familyMass);
            j.Field("familyBoost", c.familyBoost);
            j.Field("warmChainPenalty", c.warmChainPenalty);
            j.FieldInt("closestPickIndex", c.difference.closestPickIndex);
            j.Field("hueDistance", c.difference.hueDistance);
            j.Field("satDelta", c.difference.satDelta);
            j.Field("valueDelta", c.difference.valueDelta);
            j.Field("hueTerm", c.difference.hueTerm);
            j.Field("satTerm", c.difference.satTerm);
            j.Close('}');
        }
        j.Close(']');
        j.Close('}');
    }
    j.Close(']');
    WriteBins(&j, "pickedBins", "order", *in.pickedBins);
    j.Key("palette");
    j.Open('[');
    for (size_t i = 0; i < in.palette->size(); ++i) {
        const Rgb& c = (*in.palette)[i];
        j.Open('{');
        j.FieldInt("order", static_cast<long long>(i));
        j.Field("r", c.r);
        j.Field("g", c.g);
        j.Field("b", c.b);
        j.Field("weight", c.weight);
        WriteHsv(&j, c);
        j.Close('}');
    }
    j.Close(']');
    j.Close('}');
    // Moves the buffer out of the local writer rather than copying a string that may be tens of
    // kilobytes long.
    return std::move(j.Text());
}

// The record is built only after the file has opened, so an empty or unopenable path costs no JSON
// work.
void AppendExtractionDebugJson(const DebugRecordInputs& in) {
    const std::string path = DebugJsonlPath();  // a copy: the path may change meanwhile
    if (path.empty()) return;
    // Owner-only, never through a symbolic link; appends land at the end
    // even with several writers.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        HueDebugLog("failed to open debug jsonl path: %s", path.c_str());
        return;
    }
    std::string line = BuildExtractionDebugJson(in);
    line += '\n';
    {
        // The lock covers the whole loop, so a short write and its retry cannot interleave with
        // another thread's record in this process.
        const std::lock_guard<std::mutex> lock(WriteMutex());
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
            // A short write advances done and loops for the rest. EINTR retries from the same
            // offset, while 0 or any other error stops and leaves a cut-off line.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // write errors are ignored
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
}

}  // namespace hue_reverse
