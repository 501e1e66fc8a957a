/*
 * Reduces a BGRA frame to nine cell colours. detectActiveContentView finds the rows between
 * letterbox bars, screenCellColours averages a 3 × 3 grid inside that box, and
 * makeScreenColorField packs the nine colours into a map. markExcludedAreas and windowAreasInFrame
 * prepare the alpha byte beforehand, so that screenCellColours, given a previous field, skips
 * covered pixels and lets a wholly covered cell keep its old colour. Every read is sparse and
 * steps by bytesPerRow, so padded rows are handled.
 */
#include "capture/video_frame_reduction.h"

#include "capture/capture_backend.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace mirelune {

namespace {

// Tests one row with 32 samples at the middles of the odd 64ths of the width. For width 640 these
// are x = 10, 30, …, 630; the min keeps the last sample inside very narrow rows.
bool isBlackRow(const uint8_t* buffer, int64_t width, int64_t bytesPerRow, int64_t y)
{
    const uint8_t* row = buffer + y * bytesPerRow;
    int64_t sum = 0;
    int dark = 0;
    int bright = 0;
    for (int64_t k = 1; k <= 63; k += 2) {
        const int64_t x = std::min((k * width) / 64, width - 1);
        const uint8_t* p = row + 4 * x;
        // Luma times 1000, using the BT.601 weights in B, G, R byte order; 27000 and 64000 are
        // therefore 27 and 64 on the 0–255 scale.
        const int64_t luma = 114 * p[0] + 587 * p[1] + 299 * p[2];
        sum += luma / 1000;
        if (luma < 27000)
            ++dark;
        if (luma >= 64000)
            ++bright;
    }
    // A row is black when the summed luma is under 800 (a mean under 25), at least 28 of the 32
    // samples are dark, and at most 3 are bright.
    return sum < 800 && dark * 100 >= 2752 && bright * 100 <= 384;
}

}  // namespace

ContentBox detectActiveContentView(const uint8_t* buffer, int64_t width, int64_t height, int64_t bytesPerRow)
{
    // Row step: 4 from 1080 rows up, height / 270 in between (720 rows → 2), and 1 below 270 rows.
    const int64_t step = height >= 1080 ? 4 : (height >= 270 ? height / 270 : 1);
    // Bars are looked for only in the top and bottom thirds, and the result is clamped to them, so
    // the box always keeps the middle third.
    const int64_t topLimit = height / 3;
    const int64_t bottomLimit = (2 * height) / 3;
    auto black = [&](int64_t y) { return isBlackRow(buffer, width, bytesPerRow, y); };

    int64_t yMin = 0;
    if (height >= 3) {
        int64_t y = 0;
        int64_t blackRows = 0;
        int64_t content = -1;
        // Walks down from row 0. With 1080 rows and 140-row bars, rows 0–136 are black (35
        // counted); row 140 and rows 144 and 148 are not, so content = 140.
        while (y < topLimit) {
            if (black(y)) {
                ++blackRows;
                y += step;
                continue;
            }
            // A non-black row too near the limit to be confirmed ends the scan with no content,
            // and yMin stays 0.
            if (y + step >= topLimit)
                break;
            // A lone bright row inside a bar (a subtitle, a progress bar) is
            // not the picture: two rows below must agree.
            if (!black(y + step) && y + 2 * step < topLimit && !black(y + 2 * step)) {
                content = y;
                break;
            }
            y += step;
        }
        // At least three sampled black rows are needed, so one dark line at the top is not taken
        // for a bar.
        if (content >= 0 && blackRows >= 3)
            yMin = content;
    }

    int64_t yMax = height;
    // Skipped for very short frames; yMax then stays at height.
    if (bottomLimit < height - 1) {
        int64_t y = height - 1;
        int64_t blackRows = 0;
        int64_t content = -1;
        while (y > bottomLimit) {
            if (black(y)) {
                ++blackRows;
                y -= step;
                continue;
            }
            if (y - step <= bottomLimit)
                break;
            if (!black(y - step) && y - 2 * step > bottomLimit && !black(y - 2 * step)) {
                content = y;
                break;
            }
            y -= step;
        }
        // content is the last picture row, so adding 1 makes the bound half-open; with no bar
        // found, yMax is height.
        yMax = ((content >= 0 && blackRows >= 3) ? content : height - 1) + 1;
    }

    return {0, width, std::clamp<int64_t>(yMin, 0, topLimit), std::clamp<int64_t>(yMax, bottomLimit, height)};
}

ScreenColours screenCellColours(const uint8_t* buffer, int64_t width, int64_t height, int64_t bytesPerRow,
                                const ContentBox& box, const ScreenColours* previous)
{
    ScreenColours colours{};
    const int64_t contentWidth = box.xMax - box.xMin;
    const int64_t contentHeight = box.yMax - box.yMin;
    for (int64_t r = 0; r < 3; ++r) {
        // Clamping and max(…, y0 + 1) keep every cell at least one pixel high and wide and inside
        // the frame, even for an empty box.
        const int64_t y0 = std::clamp<int64_t>(box.yMin + (r * contentHeight) / 3, 0, height - 1);
        const int64_t y1 = std::max(y0 + 1, std::min(height, box.yMin + ((r + 1) * contentHeight) / 3));
        for (int64_t c = 0; c < 3; ++c) {
            const int64_t x0 = std::clamp<int64_t>(box.xMin + (c * contentWidth) / 3, 0, width - 1);
            const int64_t x1 = std::max(x0 + 1, std::min(width, box.xMin + ((c + 1) * contentWidth) / 3));
            const int64_t rowSpan = y1 - y0;
            const int64_t colSpan = x1 - x0;
            // About ten samples per axis: a 213-pixel cell is read every 21 pixels, while a cell
            // under 10 pixels is read in full.
            const int64_t yStep = rowSpan >= 10 ? rowSpan / 10 : 1;
            const int64_t xStep = colSpan >= 10 ? colSpan / 10 : 1;
            const int64_t cy = (y0 + y1) / 2;
            const int64_t cx = (x0 + x1) / 2;
            // Squared half-diagonal of the cell; the max of 1 avoids dividing by zero for
            // one-pixel cells.
            const int64_t radius2 = std::max<int64_t>(1, (colSpan / 2) * (colSpan / 2) + (rowSpan / 2) * (rowSpan / 2));
            int64_t sumB = 0, sumG = 0, sumR = 0, sumW = 0;
            for (int64_t y = y0; y < y1; y += yStep) {
                const uint8_t* row = buffer + y * bytesPerRow;
                const int64_t dy2 = (y - cy) * (y - cy);
                for (int64_t x = x0; x < x1; x += xStep) {
                    const uint8_t* p = row + 4 * x;
                    if (previous && p[3] == 0)
                        continue;
                    const int64_t b = p[0], g = p[1], red = p[2];
                    // Position weight: d is 0 at the centre and about 3 at the corners, giving wp
                    // 4, 3, 2, and then 1 from d ≥ 3.
                    const int64_t d = (3 * ((x - cx) * (x - cx) + dy2)) / radius2;
                    int64_t wp = 4 - d;
                    if (wp < 2)
                        wp = 1;
                    const int64_t mx = std::max({red, g, b});
                    const int64_t mn = std::min({red, g, b});
                    // Saturation weight: 4 for grey or black, up to 6 for a pure hue. A centred
                    // pure red pixel weighs 4 × 6 = 24; a grey corner pixel weighs 1 × 4 = 4.
                    const int64_t ws = mx == 0 ? 4 : 4 + (2 * (mx - mn)) / mx;
                    const int64_t w = wp * ws;
                    sumB += b * w;
                    sumG += g * w;
                    sumR += red * w;
                    sumW += w;
                }
            }
            // Every counted sample adds at least 4 to sumW, so this fallback is used only when all
            // of a cell's samples were skipped.
            ScreenColour colour = previous ? (*previous)[static_cast<size_t>(3 * r + c)] : kOpaqueBlack;
            if (sumW != 0) {
                const int64_t rgb = ((sumR / sumW) << 16) | ((sumG / sumW) << 8) | (sumB / sumW);
                colour = kOpaqueBlack | (rgb & 0xFFFFFF);
            }
            colours[static_cast<size_t>(3 * r + c)] = colour;
        }
    }
    return colours;
}

void markExcludedAreas(uint8_t* buffer, int64_t width, int64_t height, int64_t bytesPerRow,
                       const std::vector<CaptureRect>& areas)
{
    // The first pass sets alpha to 0xFF everywhere, whatever the capture left there, so only the
    // listed areas end up excluded.
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = buffer + y * bytesPerRow;
        for (int64_t x = 0; x < width; ++x)
            row[4 * x + 3] = 0xFF;
    }
    for (const CaptureRect& a : areas) {
        // Floor and ceil widen fractional rectangles to every pixel they touch: left 10.4 with
        // width 5.2 covers columns 10–15. Clamping turns the parts outside the frame into empty
        // ranges.
        const auto x0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor(a.left)), 0, width);
        const auto y0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor(a.top)), 0, height);
        const auto x1 = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(a.left + a.width)), 0, width);
        const auto y1 = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(a.top + a.height)), 0, height);
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* row = buffer + y * bytesPerRow;
            for (int64_t x = x0; x < x1; ++x)
                row[4 * x + 3] = 0;
        }
    }
}

std::vector<CaptureRect> windowAreasInFrame(const std::vector<CaptureRect>& windows, const CaptureRect& source,
                                            int64_t width, int64_t height)
{
    std::vector<CaptureRect> areas;
    if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0)
        return areas;
    const double sx = double(width) / source.width;
    const double sy = double(height) / source.height;
    for (const CaptureRect& w : windows) {
        // Each window is moved to the source's origin and clipped to it. For a source at left 100
        // and width 1920, scaled to 640, a window at left 50 with width 200 clips to 0–150 and
        // lands on 0–50.
        const double x0 = std::max(w.left - source.left, 0.0);
        const double y0 = std::max(w.top - source.top, 0.0);
        const double x1 = std::min(w.left + w.width - source.left, source.width);
        const double y1 = std::min(w.top + w.height - source.top, source.height);
        if (x1 > x0 && y1 > y0)
            areas.push_back({x0 * sx, y0 * sy, (x1 - x0) * sx, (y1 - y0) * sy});
    }
    return areas;
}

QVariantMap makeScreenColorField(const ScreenColours& colours)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(colours.size()));
    for (ScreenColour colour : colours)
        list.append(QVariant::fromValue<qint64>(colour));
    return {{QStringLiteral("version"), 1},
            {QStringLiteral("columns"), 3},
            {QStringLiteral("rows"), 3},
            {QStringLiteral("colors"), list}};
}

ScreenColours blackScreenColours()
{
    ScreenColours colours;
    colours.fill(kOpaqueBlack);
    return colours;
}

}  // namespace mirelune
