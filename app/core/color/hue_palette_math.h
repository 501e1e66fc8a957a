#pragma once

#include <QColor>
#include <QPointF>

namespace quorvel {

// The application's own mapping of the built-in special palette from a wheel
// point to a colour, used when the engine's point-to-colour function is not
// there. Hue follows the reference wheel's angle; towards the centre only x
// fades to the special white target.
class HuePaletteMath {
public:
    static QColor displayColorFromNormalized(QPointF point);
    static QPointF specialNormalizedToXy(QPointF point);
};

} // namespace quorvel
