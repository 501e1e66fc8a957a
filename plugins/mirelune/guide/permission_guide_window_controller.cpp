/*
 * Drives the floating permission guide window. show() stores the grant callback, builds the QML
 * window with this object published to QML as "guide", asks the backend to open its permission
 * settings, and starts a one-second poll on the capture clock. Each poll asks the backend for the
 * status. A status of 0 stops polling, switches every text to its granted form through
 * lookChanged, runs the callback and arms a one-shot close timer. Timer ticks are posted back to
 * this object's thread. Each tick tests and resets its timer before acting, so a late tick does
 * nothing.
 */
#include "guide/permission_guide_window_controller.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <atomic>

namespace mirelune {

namespace {

// The language is chosen on each call, so every property read follows the current locale.
QString pick(const char* zh, const char* en)
{
    return PermissionGuideWindowController::isZh() ? QString::fromUtf8(zh) : QString::fromUtf8(en);
}

}  // namespace

PermissionGuideWindowController::PermissionGuideWindowController(CaptureBackend& backend,
                                                                 std::shared_ptr<CaptureClock> clock, QObject* parent)
    : QObject(parent), m_backend(backend), m_clock(std::move(clock))
{
}

PermissionGuideWindowController::~PermissionGuideWindowController()
{
    // No tick may come in once the timers are gone.
    m_pollTimer.reset();
    m_closeTimer.reset();
    // m_window is a QPointer, so an already destroyed window gives null here and the delete does
    // nothing. The window is removed while the engine member still exists.
    delete m_window.data();
}

bool PermissionGuideWindowController::isZh()
{
    const QLocale locale;
    const QStringList preferred = locale.uiLanguages();
    // uiLanguages lists preferences in order. For example, "zh-Hans-CN" first gives true. An empty
    // list falls back to the locale name, such as "en_US".
    const QString first = preferred.isEmpty() ? locale.name() : preferred.first();
    return first.startsWith(QLatin1String("zh"));
}

QString PermissionGuideWindowController::titleText() const
{
    return m_granted ? pick("🎉 权限已成功启用！", "🎉 Permission Granted!")
                     : pick("开启屏幕与声卡录制权限", "Grant Screen & Audio Permissions");
}

// The desktop grants capture in its own sharing dialog, not in a settings
// list to drag into.
QString PermissionGuideWindowController::subtitleText() const
{
    return m_granted ? pick("声卡与屏幕律动服务已就绪", "Screen & audio sync ready")
                     : pick("在桌面弹出的共享窗口中选择屏幕并允许", "Choose a screen in the desktop's sharing dialog");
}

QString PermissionGuideWindowController::hintText() const
{
    return m_granted ? pick("✅ 已成功添加授权", "✅ Permission Granted")
                     : pick("选择屏幕 ➔ 点击「共享」", "Pick a screen ➔ Share");
}

QString PermissionGuideWindowController::statusText() const
{
    return m_granted ? pick("授权成功，正在返回主界面...", "Success! Returning to app...")
                     : pick("正在等待授权... (系统授权后将自动识别继续)",
                            "Waiting for permission... (Auto-resumes once granted)");
}

QString PermissionGuideWindowController::openSettingsText() const
{
    return pick("打开系统设置", "Open Settings");
}

QString PermissionGuideWindowController::checkStatusText() const
{
    return pick("检查权限状态", "Check Status");
}

QString PermissionGuideWindowController::rowName() const
{
    const QString name = QGuiApplication::applicationDisplayName();
    // Falls back to "quorvel" when the application has no display name.
    return name.isEmpty() ? QStringLiteral("quorvel") : name;
}

void PermissionGuideWindowController::show(std::function<void()> onGranted)
{
    m_onPermissionGranted = std::move(onGranted);
    // A visible window is reused. Only the callback is replaced and the desktop is asked again,
    // while the poll already running continues.
    if (m_window && m_window->isVisible()) {
        m_window->raise();
        m_window->requestActivate();
        openSettings();
        return;
    }
    createAndShowPanel();
    openSettings();
    startPermissionPolling();
}

void PermissionGuideWindowController::createAndShowPanel()
{
    // An earlier, hidden window is deleted before a new one is made. The granted look is reset so
    // that a new showing starts with the waiting texts.
    delete m_window.data();
    if (m_granted) {
        m_granted = false;
        emit lookChanged();
    }
    // The engine is created once and kept, so the context property is set only once.
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->rootContext()->setContextProperty(QStringLiteral("guide"), this);
    }
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/mirelune/guide/PermissionGuideWindow.qml")));
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    // On a QML error nothing is shown, but show() still asks the desktop and starts polling.
    if (!window) {
        qWarning().noquote() << "[Mirelune] permission guide:" << component.errorString();
        return;
    }
    m_window = window;

    // Centred on the program's own window, else on the screen.
    QWindow* anchor = nullptr;
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
        // The anchor is the first visible top-level window that is neither this window nor a tool
        // window.
        if (candidate != window && candidate->isVisible() && !(candidate->flags() & Qt::Tool)) {
            anchor = candidate;
            break;
        }
    }
    if (!anchor)
        anchor = QGuiApplication::focusWindow() != window ? QGuiApplication::focusWindow() : nullptr;
    if (anchor) {
        // Tied to the program's window: a window manager that places new
        // windows itself keeps a transient one over its parent.
        window->setTransientParent(anchor);
        const QRect frame = anchor->frameGeometry();
        // For example, a frame centred at (960,540) puts the 380×224 window's top-left corner at
        // (770,428).
        window->setPosition(frame.center().x() - kWidth / 2, frame.center().y() - kHeight / 2);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center().x() - kWidth / 2, area.center().y() - kHeight / 2);
    }
    window->show();
    window->requestActivate();
}

void PermissionGuideWindowController::openSettings()
{
    m_backend.openPermissionSettings();
    if (m_window)
        m_window->raise();
}

std::unique_ptr<RepeatingTimer> PermissionGuideWindowController::every(double seconds, std::function<void()> onMain)
{
    // The flag is shared by every copy of the lambda. exchange returns the old value, so only the
    // first call sees false and returns early.
    auto started = std::make_shared<std::atomic<bool>>(false);
    return m_clock->startRepeating(seconds, 0.05, [this, started, onMain = std::move(onMain)] {
        // The clock's first call comes at once.
        if (!started->exchange(true))
            return;
        // The clock may call from another thread. The queued invocation runs onMain on this
        // object's thread and is dropped if this object is gone first.
        QMetaObject::invokeMethod(this, onMain, Qt::QueuedConnection);
    });
}

void PermissionGuideWindowController::startPermissionPolling()
{
    // The old timer is destroyed before its replacement starts, so two polls never run side by
    // side.
    m_pollTimer.reset();
    m_pollTimer = every(kPollSeconds, [this] {
        // A tick that was already queued when polling stopped finds m_pollTimer null and does
        // nothing.
        if (m_pollTimer)
            checkPermissionOnce();
    });
}

void PermissionGuideWindowController::checkPermissionOnce()
{
    const QPointer<PermissionGuideWindowController> self(this);
    // The QPointer makes an answer that arrives after this controller is destroyed do nothing.
    m_backend.checkPermission([self](int status) {
        // Declined, unknown or failed: keep waiting; only a grant counts.
        if (self && status == 0)
            self->handleGrantedSuccess();
    });
}

void PermissionGuideWindowController::handleGrantedSuccess()
{
    // Polling stops first, so no further checks are issued once the grant is seen.
    m_pollTimer.reset();
    m_granted = true;
    emit lookChanged();
    // The callback runs before the close timer is armed. Because the first tick is skipped, the
    // granted look stays visible for one 0.8 s period.
    if (m_onPermissionGranted)
        m_onPermissionGranted();
    m_closeTimer = every(kCloseDelaySeconds, [this] {
        if (!m_closeTimer)
            return;
        // The timer is reset before closing, so a further queued tick returns at the check above.
        m_closeTimer.reset();
        close();
    });
}

void PermissionGuideWindowController::close()
{
    m_pollTimer.reset();
    if (QQuickWindow* window = m_window.data()) {
        m_window = nullptr;
        // The window is hidden at once, but deleteLater defers its destruction to the event loop.
        // m_window is cleared first, so later calls see no window.
        window->hide();
        window->deleteLater();
    }
}

void PermissionGuideWindowController::windowClosedByUser()
{
    m_pollTimer.reset();
    if (QQuickWindow* window = m_window.data()) {
        // The user's close is already taking the window down, so it is only scheduled for deletion
        // and no grant callback runs.
        m_window = nullptr;
        window->deleteLater();
    }
}

void PermissionGuideWindowController::openSettingsClicked()
{
    openSettings();
}

void PermissionGuideWindowController::checkPermissionClicked()
{
    // Follows the same path as a poll tick, so a grant found by this button also runs the callback
    // and closes the window.
    checkPermissionOnce();
}

}  // namespace mirelune

#include "moc_permission_guide_window_controller.cpp"
