/*
 * Runs at most one QPropertyAnimation on an item's scale. add stops the previous animation before
 * starting the next. Each animation deletes itself when it stops, which nulls the QPointer, so
 * isRunning and targetScale then fall back to the item.
 */
#include "features/color_picker/shared/managed_scale_animation.h"

#include <QPropertyAnimation>
#include <QQuickItem>

namespace quorvel {

ManagedScaleAnimation::~ManagedScaleAnimation()
{
    delete m_animation;
}

QEasingCurve ManagedScaleAnimation::easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve ManagedScaleAnimation::elasticOut()
{
    QEasingCurve curve(QEasingCurve::OutElastic);
    curve.setPeriod(0.4);
    return curve;
}

void ManagedScaleAnimation::stop(bool resetScale)
{
    if (m_animation) {
        QPropertyAnimation* running = m_animation;
        // The pointer is cleared before stopping so the QPointer never refers to the animation
        // being stopped and deleted here.
        m_animation = nullptr;
        running->stop();
        delete running;
    }
    if (resetScale)
        m_item->setScale(1.0);
}

void ManagedScaleAnimation::add(double toScale, int milliseconds, const QEasingCurve& curve, bool resetScale)
{
    stop(resetScale);
    auto* animation = new QPropertyAnimation(m_item, "scale");
    animation->setDuration(milliseconds);
    animation->setEndValue(toScale);
    animation->setEasingCurve(curve);
    m_animation = animation;
    // No start value is set, so the animation begins from the item's current scale.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

double ManagedScaleAnimation::targetScale() const
{
    return m_animation ? m_animation->endValue().toDouble() : m_item->scale();
}

void ManagedScaleAnimation::popIn(int milliseconds)
{
    stop();
    // resetScale is false in the add call below so this 0.1 stays as the starting scale instead of
    // being reset to 1.
    m_item->setScale(0.1);
    add(1.0, milliseconds, easeOut(), false);
}

} // namespace quorvel
