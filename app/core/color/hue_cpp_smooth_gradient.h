#pragma once

#include <QColor>
#include <QList>

namespace quorvel {

class HueCppPickerMapper;
class HueCppPickerPathRuntime;

// A scene's colours as count gradient colours spread evenly along the picker
// wheel's own smooth path through them: the colours are placed on the
// standard wheel, the engine lays its path, and the path's gradient points are
// read back off the wheel. Whenever that road fails (no engine, a failed
// call, more gradient points than the engine's curve holds) the perceptual
// gradient answers instead; nothing is raised.
class HueCppSmoothGradient {
public:
    // count below 2 counts as 2.
    static QList<QColor> build(const QList<QColor>& colors, int count);
    static QList<QColor> build(const QList<QColor>& colors, int count, HueCppPickerMapper& mapper,
                               HueCppPickerPathRuntime& pathRuntime);

    // m colours stretched (or squeezed) to n by blending neighbours linearly.
    static QList<QColor> normalizeCount(const QList<QColor>& colors, int n);
};

} // namespace quorvel
