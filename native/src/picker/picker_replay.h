#pragma once

// The picker mapper joins a colour wheel with a colour-space mapper: a point
// of the unit disc becomes a display colour and a chromaticity, and back. The
// replay adds what the screen needs: the orientation of the display's y axis
// and how a point's colour is shown (display mode).

#include <array>
#include <cstdint>

#include "picker/color_space_mapper.h"
#include "picker/color_types.h"
#include "picker/color_wheel.h"

namespace hue_recovered {

enum class PickerPresentationGeometry : int32_t {
    kUnflipped = 0,  // display y equals model y
    kFlipped = 1,    // display y = -model y
};

enum class PickerDisplayMode : int32_t {
    kMapped = 0,   // the standard wheel, shown through the lights' chromaticity
    kSpecial = 2,  // the built-in special palette's own rendering
};

// Both pointers are borrowed, never owned.
struct PickerMapper {
    const IColorWheel* wheel = nullptr;
    const IColorSpaceMapper* mapper = nullptr;

    MapperStatus PointToRgb(const Point2d& p, Rgb* out) const;
    MapperStatus RgbToPoint(const Rgb& rgb, Point2d* out) const;
    MapperStatus RgbToXy(const Rgb& rgb, Xy* out) const;
    MapperStatus XyToRgb(const Xy& xy, Rgb* out) const;
};

// A small value, built per call and copied freely.
struct PickerReplay : PickerMapper {
    PickerPresentationGeometry geometry = PickerPresentationGeometry::kUnflipped;
    PickerDisplayMode displayMode = PickerDisplayMode::kMapped;

    PickerReplay() = default;
    PickerReplay(const IColorWheel* w, const IColorSpaceMapper* m, PickerPresentationGeometry g,
                 PickerDisplayMode d)
        : PickerMapper{w, m}, geometry(g), displayMode(d) {}

    Point2d ToMapperPoint(const Point2d& p) const;
    Point2d FromMapperPoint(const Point2d& p) const;

    MapperStatus DisplayPointToRgb(const Point2d& p, Rgb* out) const;
    MapperStatus DisplayPointToXy(const Point2d& p, Xy* out) const;
    MapperStatus RgbToDisplayPoint(const Rgb& rgb, Point2d* out) const;
    MapperStatus XyToDisplayPoint(const Xy& xy, Point2d* out) const;
    MapperStatus DisplayRgbToXy(const Rgb& rgb, Xy* out) const;
    MapperStatus XyToRgb(const Xy& xy, Rgb* out) const;

    // The colour the screen shows at a display point, per display mode.
    MapperStatus DisplayPointToDisplayRgb(const Point2d& p, Rgb* out) const;

    // Display rendering of a chromaticity at luminance Y (wide-gamut matrix).
    static Rgb XyToDisplayRgb(const Xy& xy, double Y);
};

// A row of the special display mode: a point W of the white line from D65
// towards warm white and the two edge points A and B of the row.
struct SpecialRow {
    Xy w;
    Xy a;
    Xy b;
};
using SpecialRowTable = std::array<SpecialRow, 7>;
const SpecialRowTable& SpecialRows();

// The replay every export uses: the process-wide standard wheel and mapper,
// flipped when `flip` is set or the request is standard, special display mode
// when `special` is set.
PickerReplay CreateReplay(int flip, int special);

// The process-wide constant wheel and mapper behind CreateReplay.
const PtColorWheel& StandardColorWheel();
const ColorLibCsmMapper& StandardColorSpaceMapper();

}  // namespace hue_recovered
