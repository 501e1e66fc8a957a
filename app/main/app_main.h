#pragma once

#include "route/app_navigator.h"
#include "route/route_visibility_observer.h"

#include "messenger.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>

#include <QCoroTask>

class QQuickView;

namespace quorvel {

class EffectPresetRepository;

// The application's entry: brings the system up in a fixed order inside the
// host's window, then starts the UI; a second, shorter sequence runs once
// after the first frame is on screen. Any failure before the UI starts
// replaces the application with the start-up error screen.
class AppMain : public QObject {
    Q_OBJECT
public:
    enum class Outcome { running, uiStarted, failed, refused };

    static constexpr std::chrono::milliseconds kUpdateCheckDelay{3000};
    // How long quitting waits for the lights to be let go.
    static constexpr std::chrono::milliseconds kLightReleaseLimit{5000};

    explicit AppMain(QQuickView& view, Messenger* messenger = nullptr, QObject* parent = nullptr);
    ~AppMain() override;

    // Completes once the UI has been started, the error screen shown, or the
    // start-up policy refused.
    QCoro::Task<> run();

    // A route opened over Home once the first screen is built; empty for none.
    void setStartRoute(const QString& route) { m_startRoute = route; }

    Outcome outcome() const { return m_outcome; }
    AppNavigator* navigator() const { return m_navigator; }

    static QString startupErrorText(const QString& error);
    // Puts the start-up error screen with `error` in `view`, in place of
    // whatever it shows.
    static void showStartupErrorApp(QQuickView& view, const QString& error);
    // True once this process has shown the start-up error screen.
    static bool startupErrorShown();

Q_SIGNALS:
    void firstFrameHandled();
    void postFirstFrameServicesDone();

private:
    // Main sequence, one function per step.
    void markLaunchStart();
    void ensureUiBinding();
    QCoro::Task<> applyOrientationPolicy();
    void preparePrivateFolders();
    void initLogging();
    // Files an earlier run could not remove (it quit or was killed first).
    void removeLeftoverFiles();
    void scheduleCrashReporter();
    QCoro::Task<> initCoreFoundation();
    QCoro::Task<> initFlags();
    QCoro::Task<> initTranslations();
    QCoro::Task<> initDatabase();
    QCoro::Task<> initRepositoriesAndManagers();
    QCoro::Task<bool> runStartupPolicy();
    void runApp();
    void attachRoot();
    void registerPostFrameCallback();

    // After the first frame.
    void onFirstFrame();
    QCoro::Task<> initPostFirstFrameServices();
    void startAppUpdateService();
    void scheduleUpdateCheck();

    void showStartupError(const QString& error);
    // Quitting: the lights are let go before anything they report to goes.
    void releaseLightsOnQuit();

    QQuickView& m_view;
    QPointer<Messenger> m_messenger;
    QString m_startRoute;
    Outcome m_outcome = Outcome::running;
    std::shared_ptr<RouteVisibilityObserver> m_routeObserver;
    NavigatorObserver m_navigatorBookkeeping;
    QPointer<AppNavigator> m_navigator;
    // Seeded after the first frame.
    std::shared_ptr<EffectPresetRepository> m_effectPresets;
    QMetaObject::Connection m_frameConnection;
};

} // namespace quorvel
