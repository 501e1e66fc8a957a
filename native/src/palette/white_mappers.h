#pragma once

// White point of a palette for white-only lights: a weighted mean in mired of
// the colours' temperatures, each colour first moved onto a polyline along
// the black-body locus between 2700 K and 6500 K.

#include "palette/palette_stages.h"

namespace hue_recovered {

// The point of the 2700-6500 K anchor polyline nearest to the input.
class SaturationWhiteTargetMapper final : public IWhiteTargetMapper {
public:
    StageResult CalcTargetColor(const Xy& in, Xy* out) const override;
};

// Moves every colour onto the polyline first; floor 2200 K.
class WhiteMapperSp final : public IWhiteMapper {
public:
    explicit WhiteMapperSp(const IWhiteTargetMapper* target) : m_target(target) {}
    StageResult CalculateWhite(const std::vector<WeightedXyb>& palette, WhiteResult* out) const override;

private:
    const IWhiteTargetMapper* m_target;
};

// Raw chromaticities; floor 2700 K.
class WhiteMapperCt final : public IWhiteMapper {
public:
    StageResult CalculateWhite(const std::vector<WeightedXyb>& palette, WhiteResult* out) const override;
};

// Kim et al.'s cubic approximation of the Planckian locus, T clamped to
// [5000/3, 100000].
Xy BlackBodyXy(double kelvin);

}  // namespace hue_recovered
