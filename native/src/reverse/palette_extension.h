#pragma once

// Turning a short palette into one of exactly the asked length: colours off
// the black-body locus are joined by colours interpolated in LCh(uv) and
// stepped in hue at the ends; whites are joined by colours on the locus,
// interpolated in mired and stepped 27 mired outwards.

#include <vector>

#include "reverse/reverse_types.h"

namespace hue_reverse {

struct LChuv {
    double L = 0.0;
    double C = 0.0;
    double h = 0.0;  // turns
};

struct ExtColor {
    Rgb rgb;
    double weight = 0.0;
    double L = 0.0, u = 0.0, v = 0.0;
    LChuv lch;
    Point xy;
    double brightness = 0.0;
    double kelvin = 0.0;
};

ExtColor ConvertToExtColor(const Rgb& rgb);
Point PlankianLocusFromTemperature(double kelvin, double offset);
void SortDecreasingByTemperature(std::vector<ExtColor>* list);
void FitItemsInGaps(const std::vector<double>& gaps, std::vector<int>* counts, int items, double minGap);
void InsertExtColor(std::vector<ExtColor>* list, int index, const Rgb& rgb, double weight);
Rgb LChuvToRgbSoft(const LChuv& lch);

// Exactly targetCount colours for a non-empty input and targetCount >= 1,
// else none; every colour at the input's mean brightness.
std::vector<Rgb> ExtendHueLikePalette(const std::vector<Rgb>& colors, int targetCount);

}  // namespace hue_reverse
