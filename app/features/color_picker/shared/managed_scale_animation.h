#pragma once

#include <QEasingCurve>
#include <QPointer>

#include <QPropertyAnimation>
class QQuickItem;

namespace quorvel {

// The one scale effect a marker or overlay runs at a time: starting a new
// one stops the old, and a finished one is forgotten.
class ManagedScaleAnimation {
public:
    explicit ManagedScaleAnimation(QQuickItem* item) : m_item(item) {}
    ~ManagedScaleAnimation();
    ManagedScaleAnimation(const ManagedScaleAnimation&) = delete;
    ManagedScaleAnimation& operator=(const ManagedScaleAnimation&) = delete;

    // Cubic (0, 0, 0.58, 1).
    static QEasingCurve easeOut();
    // Elastic out with period 0.4.
    static QEasingCurve elasticOut();

    void stop(bool resetScale = false);
    void add(double toScale, int milliseconds, const QEasingCurve& curve, bool resetScale = true);
    bool isRunning() const { return bool(m_animation); }
    // Where the running effect ends, else the item's scale.
    double targetScale() const;

    // To 1.1 in 0.1 s.
    void pressDown() { add(1.1, 100, easeOut(), false); }
    // Back to 1 at once, then an elastic settle over 0.3 s.
    void pressUp() { add(1.0, 300, elasticOut(), true); }
    // From 0.1 to 1 with the ease-out curve.
    void popIn(int milliseconds);

private:
    QQuickItem* m_item;
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace quorvel
