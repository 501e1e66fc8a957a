#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace quorvel {

// Whether anybody can see a window, and whether its scene graph draws on a
// software rasteriser (llvmpipe and its kin), where every shaded pixel costs
// the CPU. Animations that only matter while seen follow `shown`.
class WindowWatch : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    // Mapped, not minimised, exposed, and the application not hidden.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    // False until the window has drawn a frame on which the renderer was read.
    Q_PROPERTY(bool rendererKnown READ rendererKnown NOTIFY rendererChanged)
    Q_PROPERTY(bool softwareRasterizer READ softwareRasterizer NOTIFY rendererChanged)
    Q_PROPERTY(QString rendererName READ rendererName NOTIFY rendererChanged)

public:
    explicit WindowWatch(QObject* parent = nullptr);
    ~WindowWatch() override;

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    bool shown() const { return m_shown; }
    bool rendererKnown() const;
    bool softwareRasterizer() const;
    QString rendererName() const;

    // The GL renderer strings of Mesa's CPU rasterisers.
    static bool isSoftwareRendererName(const QString& renderer);

Q_SIGNALS:
    void windowChanged();
    void shownChanged();
    void rendererChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateShown();
    void probeRenderer();
    void detach();

    QPointer<QQuickWindow> m_window;
    bool m_shown = false;
    QMetaObject::Connection m_visibility;
    QMetaObject::Connection m_frame;
};

} // namespace quorvel
