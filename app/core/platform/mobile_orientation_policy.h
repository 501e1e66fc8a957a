#pragma once

#include <QList>
#include <QSizeF>

#include <optional>

#include <QCoroTask>

class QWindow;

namespace quorvel {

// Which screen orientations a display allows. Phones and tablets lock
// theirs; a desktop window has no orientation, so the rule yields none there
// and nothing is set.
class MobileOrientationPolicy {
public:
    static std::optional<QList<Qt::ScreenOrientation>> orientationsFor(QSizeF logicalSize, qreal devicePixelRatio);
    static QCoro::Task<> applyToView(QWindow* view);
};

} // namespace quorvel
