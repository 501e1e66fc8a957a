/*
 * Chooses screen orientations for a view and reports the first allowed one to it.
 */
#include "core/platform/mobile_orientation_policy.h"

#include <QScreen>
#include <QWindow>

namespace quorvel {

std::optional<QList<Qt::ScreenOrientation>> MobileOrientationPolicy::orientationsFor(QSizeF, qreal)
{
    // No orientation list is offered here, so applyToView returns without reporting anything.
    return std::nullopt;
}

QCoro::Task<> MobileOrientationPolicy::applyToView(QWindow* view)
{
    // A null view, or a view without a screen, ends the task early.
    QScreen* screen = view ? view->screen() : nullptr;
    if (!screen)
        co_return;
    if (const auto allowed = orientationsFor(screen->size(), screen->devicePixelRatio()); allowed && !allowed->isEmpty())
        view->reportContentOrientationChange(allowed->first());
    co_return;
}

} // namespace quorvel
