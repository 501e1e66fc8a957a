#pragma once

#include "core/database/desktop_rhythm_layout.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <deque>

namespace quorvel {

class BleDevice;

// Shows the entertainment space's preview colours on the real lights: each
// submitted intent is delivered whole, in submission order, one after
// another on the UI loop, to every light of the registry that can be
// controlled. Writes go through each light's colour throttle.
class LayoutPreviewOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Returns at once; the delivery follows on the UI loop.
    void submit(LayoutPreviewColorIntent intent);
    // Drops what is still queued and delivers nothing more.
    void stop();
    // The lights a delivery has written to so far.
    const QSet<QString>& touchedDeviceIds() const { return m_touched; }

    // Stretches or cuts a light's point colours to its colour points.
    static QList<quint32> fitToPointCount(const QList<quint32>& colors, int pointCount);

signals:
    // After each delivery (tests and benchmarks follow the chain with it).
    void delivered();

private:
    void deliverNext();
    void deliver(const LayoutPreviewColorIntent& intent);

    std::deque<LayoutPreviewColorIntent> m_queue;
    bool m_scheduled = false;
    bool m_stopped = false;
    QSet<QString> m_touched;
};

}  // namespace quorvel
