#include "shared/widgets/window_watch.h"

#include <QGuiApplication>
#include <QMutex>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace quorvel {

namespace {

// The renderer is the same for every window of the process: read once, on
// the render thread of the first window that draws, and told to every watch.
struct RendererRecord {
    QMutex mutex;
    bool known = false;
    QString name;
};

RendererRecord& rendererRecord()
{
    static RendererRecord record;
    return record;
}

// Lives on the interface thread; tells the watches once the record is filled.
class RendererNotifier : public QObject {
    Q_OBJECT
public:
    static RendererNotifier& instance()
    {
        static RendererNotifier* notifier = new RendererNotifier(QCoreApplication::instance());
        return *notifier;
    }
Q_SIGNALS:
    void known();

private:
    using QObject::QObject;
};

// Runs on the render thread while the window's context is current (or on
// the interface thread for renderers that have none).
void recordRenderer()
{
    RendererRecord& record = rendererRecord();
    {
        QMutexLocker lock(&record.mutex);
        if (record.known)
            return;
        if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
            const auto* text = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
            record.name = text ? QString::fromLatin1(text) : QString();
        }
        record.known = true;
    }
    QMetaObject::invokeMethod(&RendererNotifier::instance(), &RendererNotifier::known, Qt::QueuedConnection);
}

} // namespace

WindowWatch::WindowWatch(QObject* parent) : QObject(parent)
{
    connect(&RendererNotifier::instance(), &RendererNotifier::known, this, [this] {
        if (m_frame)
            disconnect(m_frame);
        Q_EMIT rendererChanged();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &WindowWatch::updateShown);
}

WindowWatch::~WindowWatch()
{
    detach();
}

void WindowWatch::detach()
{
    if (m_window)
        m_window->removeEventFilter(this);
    disconnect(m_visibility);
    disconnect(m_frame);
}

void WindowWatch::setWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    detach();
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        m_visibility = connect(m_window, &QWindow::visibilityChanged, this, &WindowWatch::updateShown);
        probeRenderer();
    }
    Q_EMIT windowChanged();
    updateShown();
}

bool WindowWatch::eventFilter(QObject* watched, QEvent* event)
{
    // isExposed() has already changed when the event arrives.
    if (watched == m_window && event->type() == QEvent::Expose)
        updateShown();
    return QObject::eventFilter(watched, event);
}

void WindowWatch::updateShown()
{
    const auto state = QGuiApplication::applicationState();
    const bool shown = m_window && m_window->isVisible() && m_window->isExposed()
                       && m_window->visibility() != QWindow::Minimized && m_window->visibility() != QWindow::Hidden
                       && state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

void WindowWatch::probeRenderer()
{
    if (rendererKnown())
        return;
    // The software scene graph has no GL context: nothing to read.
    if (QQuickWindow::sceneGraphBackend() == QLatin1String("software")) {
        recordRenderer();
        return;
    }
    // The context is current on the render thread while a frame is drawn;
    // the connection is direct and touches only the shared record.
    m_frame = connect(m_window, &QQuickWindow::beforeRendering, m_window, &recordRenderer, Qt::DirectConnection);
    m_window->update();
}

bool WindowWatch::rendererKnown() const
{
    RendererRecord& record = rendererRecord();
    QMutexLocker lock(&record.mutex);
    return record.known;
}

QString WindowWatch::rendererName() const
{
    RendererRecord& record = rendererRecord();
    QMutexLocker lock(&record.mutex);
    return record.name;
}

bool WindowWatch::softwareRasterizer() const
{
    return isSoftwareRendererName(rendererName());
}

bool WindowWatch::isSoftwareRendererName(const QString& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace quorvel

#include "window_watch.moc"
#include "moc_window_watch.cpp"
