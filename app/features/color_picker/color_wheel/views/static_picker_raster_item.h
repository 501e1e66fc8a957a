#pragma once

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>

class QQuickWindow;

namespace quorvel {

// A still picture painted from vectors once per key: at the end of the first
// frame that has a size, the vector picture is painted into an image (its
// longer side at most 1024 pixels) and kept in the process's picture cache;
// from then on, and for every other item showing the same key, the image is
// drawn. A picture with no size yet is tried again on the next frames, at
// most 8 times.
class StaticPickerRasterItem : public QQuickPaintedItem {
    Q_OBJECT

public:
    explicit StaticPickerRasterItem(QQuickItem* parent = nullptr);
    ~StaticPickerRasterItem() override;

    virtual QString cacheKey() const = 0;
    void paint(QPainter* painter) override;

    // Vector paints so far, in the whole process (tests and benchmarks).
    static int vectorPaintCount();
    int captureAttempts() const { return m_captureAttempts; }

protected:
    // The vector picture in logical coordinates of the given size.
    virtual void paintVector(QPainter& painter, QSizeF size) = 0;
    // The key or the picture changed: show the cached image or capture anew.
    void refreshPicture();
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void scheduleCapture();
    void captureAtFrameEnd();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameEnd;
    int m_captureAttempts = 0;
};

} // namespace quorvel
