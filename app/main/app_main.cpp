#include "main/app_main.h"

#include "core/ble/ble_device.h"
#include "core/ble_adapter/ble_adapter.h"
#include "core/database/app_database_bootstrap.h"
#include "core/devices/device_manager.h"
#include "core/mirelune/mirelune_service.h"
#include "core/platform/bugly_service.h"
#include "core/platform/mobile_orientation_policy.h"
#include "core/platform/platform_lifecycle_plugin.h"
#include "core/platform/widget_service.h"
#include "core/registries/area_manager.h"
#include "core/registries/scene_manager.h"
#include "core/services/app_launch_tracker.h"
#include "core/services/flags_utils.h"
#include "core/services/log_utils.h"
#include "core/services/url_manager.h"
#include "core/utils/app_settings.h"
#include "core/utils/clock.h"
#include "core/utils/private_files.h"
#include "core/utils/service_registry.h"
#include "features/app_update/app_update_service.h"
#include "features/color_picker/effects/effect_preset_repository.h"
#include "features/firmware_update/controllers/firmware_update_controller.h"
#include "features/firmware_update/services/firmware_repository.h"
#include "features/home/home_controller.h"
#include "features/policy/startup_policy.h"
#include "features/program/program_cache_repository.h"
#include "l10n/translations_startup.h"
#include "log/app_log.h"
#include "main/app_route_table.h"
#include "main/qml_registration.h"
#include "packages/hue_image_to_colors/hue_image_palette_extraction.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <cxxabi.h>
#include <typeinfo>
#include <vector>

namespace quorvel {
namespace {

std::atomic<bool> g_startupErrorShown{false};

void log(const QString& line)
{
    AppLog::print(line);
}

// Awaits operations that were all started already. The group completes when
// every one has completed and fails with the first failure, if any.
QCoro::Task<> awaitTogether(std::vector<QCoro::Task<>> tasks)
{
    std::exception_ptr failure;
    for (auto& task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The paired lights, loaded from the database.
QCoro::Task<> initDeviceManager()
{
    QCoro::Task<> loading = DeviceManager::instance().initialize();
    co_await loading;
    AppLaunchTracker::mark(QStringLiteral("device_manager_ready"));
}

// The user's scenes, loaded from the database.
QCoro::Task<> initSceneManager()
{
    SceneManager::instance().initialize();
    AppLaunchTracker::mark(QStringLiteral("scene_manager_ready"));
    co_return;
}

QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QString typeName(const std::exception& error)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : typeid(error).name());
    std::free(demangled);
    return name;
}

// Lets every light go: the registered ones first, then whatever else holds
// a link (a light being paired, a firmware transfer). `done` is set and the
// loop left once the release has ended.
QCoro::Task<> releaseLightLinks(QPointer<QEventLoop> loop, std::shared_ptr<bool> done)
{
    try {
        // Nothing links again meanwhile (a firmware transfer's retry).
        if (BleAdapter* adapter = BleAdapterFactory::instance().existingAdapter())
            adapter->refuseNewLinks();
        if (DeviceManager::instance().isInitialized()) {
            QCoro::Task<> releasing = DeviceManager::instance().releaseLinksForQuit();
            co_await releasing;
        }
        if (BleAdapter* adapter = BleAdapterFactory::instance().existingAdapter()) {
            QCoro::Task<> releasing = adapter->releaseAll();
            co_await releasing;
        }
    } catch (const std::exception& error) {
        log(QStringLiteral("[Main] Releasing the lights failed: ") + describe(error));
    }
    *done = true;
    if (loop)
        loop->quit();
}

// The lights as the user knows them, with their device ids.
QStringList lightNames(const QStringList& deviceIds)
{
    QStringList names;
    for (const QString& id : deviceIds) {
        const BleDevice* device =
            DeviceManager::instance().isInitialized() ? DeviceManager::instance().getDevice(id) : nullptr;
        names << (device && !device->name().isEmpty() ? QStringLiteral("%1 (%2)").arg(device->name(), id) : id);
    }
    return names;
}

} // namespace

AppMain::AppMain(QQuickView& view, Messenger* messenger, QObject* parent)
    : QObject(parent), m_view(view), m_messenger(messenger)
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppMain::releaseLightsOnQuit);
}

AppMain::~AppMain() = default;

QString AppMain::startupErrorText(const QString& error)
{
    return QStringLiteral("App failed to start. Please restart the app.\n") + error;
}

QCoro::Task<> AppMain::run()
{
    try {
        markLaunchStart();
        ensureUiBinding();
        co_await applyOrientationPolicy();
        preparePrivateFolders();
        initLogging();
        removeLeftoverFiles();
        scheduleCrashReporter();
        co_await initCoreFoundation();
        co_await initRepositoriesAndManagers();
        if (!co_await runStartupPolicy()) {
            m_outcome = Outcome::refused;
            co_return;
        }
        runApp();
        registerPostFrameCallback();
    } catch (const std::exception& error) {
        log(QStringLiteral("[Main] CRITICAL CRASH IN MAIN: ") + describe(error));
        log(QStringLiteral("[Main] Exception type: ") + typeName(error));
        showStartupError(describe(error));
    }
}

void AppMain::markLaunchStart()
{
    AppLaunchTracker::markStart();
}

void AppMain::ensureUiBinding()
{
    log(QStringLiteral("[Main] Start initializing WidgetsFlutterBinding..."));
    registerQmlTypes();
    AppLaunchTracker::mark(QStringLiteral("flutter_binding_initialized"));
    log(QStringLiteral("[Main] WidgetsFlutterBinding initialized."));
}

QCoro::Task<> AppMain::applyOrientationPolicy()
{
    co_await MobileOrientationPolicy::applyToView(&m_view);
}

void AppMain::preparePrivateFolders()
{
    // quorvel's config and cache folders, and the settings file, are the
    // user's alone before anything is written into them. (The data folder is
    // made so wherever it is created.)
    AppSettings::setAsideIfOversized();
    const QString settings = AppSettings::filePath();
    PrivateFiles::makeFolder(QFileInfo(settings).path());
    PrivateFiles::createFile(settings);
    const QString cacheRoot =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/quorvel");
    PrivateFiles::makeFolder(cacheRoot);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.startsWith(cacheRoot + QLatin1Char('/')))
        PrivateFiles::makeFolder(cache, cacheRoot);
}

void AppMain::initLogging()
{
    log(QStringLiteral("[Main] Initializing LogUtils..."));
    LogUtils::init();
    LogUtils::installDebugPrintCapture();
    AppLaunchTracker::mark(QStringLiteral("log_utils_initialized"));
}

void AppMain::removeLeftoverFiles()
{
    HomeController::removeLeftoverPictures();
}

void AppMain::scheduleCrashReporter()
{
    QTimer::singleShot(0, this, [] {
        BuglyService::instance().init(QStringLiteral("appStore"));
        log(QStringLiteral("[Main] Bugly background initialization scheduled."));
    });
}

QCoro::Task<> AppMain::initCoreFoundation()
{
    log(QStringLiteral("[Main] Initializing core flags, translations, and database..."));
    std::vector<QCoro::Task<>> group;
    group.push_back(initFlags());
    group.push_back(initTranslations());
    group.push_back(initDatabase());
    co_await awaitTogether(std::move(group));
    AppLaunchTracker::mark(QStringLiteral("core_foundation_initialized"));
    log(QStringLiteral("[Main] Core foundation initialized."));
}

QCoro::Task<> AppMain::initFlags()
{
    co_await FlagsUtils::ensureInitialized();
    AppLaunchTracker::mark(QStringLiteral("flags_utils_ready"));
}

QCoro::Task<> AppMain::initTranslations()
{
    initializeTranslations();
    AppLaunchTracker::mark(QStringLiteral("getx_translations_ready"));
    co_return;
}

QCoro::Task<> AppMain::initDatabase()
{
    // Opened here rather than by the first registry query, so that a file
    // that cannot be used stops start-up at this step.
    AppDatabaseBootstrap::initialize().open();
    // Removing a light clears its cached programs.
    ProgramCacheRepository::registerDeviceCleanup();
    AppLaunchTracker::mark(QStringLiteral("database_bootstrap_ready"));
    co_return;
}

QCoro::Task<> AppMain::initRepositoriesAndManagers()
{
    log(QStringLiteral("[Main] Initializing repositories and managers in parallel..."));
    m_effectPresets = EffectPresetRepository::create(AppDatabaseBootstrap::database());
    ServiceRegistry::instance().put<EffectPresetRepository>(m_effectPresets, {}, true);
    std::vector<QCoro::Task<>> group;
    group.push_back(initDeviceManager());
    group.push_back(initSceneManager());
    co_await awaitTogether(std::move(group));
    AreaManager::instance().onInit();
    // Built on the first lookup: in practice when the first light answers its version.
    FirmwareUpdateController::registerLazily();
    // The home tab's photo flow finds the image palette package here.
    hue_image_to_colors::HueImagePaletteExtraction::registerService();
    AppLaunchTracker::mark(QStringLiteral("device_and_scene_initialized"));
    log(QStringLiteral("[Main] Repositories and managers initialized."));
}

QCoro::Task<bool> AppMain::runStartupPolicy()
{
    co_return co_await StartupPolicyManager::strategy().handleStartupPolicy();
}

void AppMain::runApp()
{
    log(QStringLiteral("[Main] Running MyApp..."));
    AppLaunchTracker::mark(QStringLiteral("before_run_app"));
    // The capture client listens on the host's channels from here on, so the
    // plug-in's events and permission notices are not missed before the
    // rhythm page first asks for it.
    MireluneService::instance(m_messenger);
    m_routeObserver = std::make_shared<RouteVisibilityObserver>();
    m_navigator = new AppNavigator(AppRouteTable::routes(), {m_routeObserver.get(), &m_navigatorBookkeeping}, this);
    // The shell's initial binding: controllers find the observer by type.
    ServiceRegistry::instance().put<RouteVisibilityObserver>(m_routeObserver, {}, true);
    // Controllers navigate through it; the shell owns it.
    ServiceRegistry::instance().put<AppNavigator>(std::shared_ptr<AppNavigator>(m_navigator.data(), [](AppNavigator*) {}), {}, true);
    installShellContext(*m_view.engine(), m_navigator);
    // The root is attached and built on the next turn of the event loop,
    // after this sequence has finished, as a UI toolkit's run call does.
    QMetaObject::invokeMethod(this, &AppMain::attachRoot, Qt::QueuedConnection);
    m_outcome = Outcome::uiStarted;
    AppLaunchTracker::mark(QStringLiteral("run_app_called"));
}

void AppMain::attachRoot()
{
    m_view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/Main.qml")));
    // The root has pushed Home by now; the asked-for page goes over it.
    if (!m_startRoute.isEmpty() && m_navigator && !m_navigator->pushNamed(m_startRoute))
        log(QStringLiteral("[Main] The start route did not open (it needs arguments): ") + m_startRoute);
}

void AppMain::registerPostFrameCallback()
{
    m_frameConnection = connect(
        &m_view, &QQuickWindow::frameSwapped, this,
        [this] {
            // Only a frame that shows the application counts.
            if (!m_frameConnection || !m_view.rootObject())
                return;
            disconnect(m_frameConnection);
            m_frameConnection = {};
            onFirstFrame();
        },
        Qt::QueuedConnection);
    log(QStringLiteral("[Main] runApp called successfully."));
}

void AppMain::onFirstFrame()
{
    AppLaunchTracker::markFirstFrameRendered();
    // Paired lights start reconnecting only now, so that the first frame
    // never waits for Bluetooth.
    DeviceManager::instance().notifyFirstFrameDisplayed();
    PlatformLifecyclePlugin::instance().start();
    startAppUpdateService();
    initPostFirstFrameServices();
    Q_EMIT firstFrameHandled();
}

QCoro::Task<> AppMain::initPostFirstFrameServices()
{
    try {
        log(QStringLiteral("[Main] Initializing post-first-frame services..."));
        AppLaunchTracker::mark(QStringLiteral("post_first_frame_services_start"));
        std::vector<QCoro::Task<>> group;
        group.push_back(WidgetService::instance().init());
        group.push_back(UrlManager::loadEnv());
        if (m_effectPresets)
            group.push_back(m_effectPresets->initialize());
        co_await awaitTogether(std::move(group));
        // Loads the list cache and schedules the start-up refresh, once the
        // server environment is known.
        FirmwareRepository::instance();
        AppLaunchTracker::mark(QStringLiteral("post_first_frame_services_finished"));
        log(QStringLiteral("[Main] Post-first-frame services initialized."));
        scheduleUpdateCheck();
    } catch (const std::exception& error) {
        log(QStringLiteral("[Main] Error initializing post-first-frame services: ") + describe(error));
    }
    Q_EMIT postFirstFrameServicesDone();
}

void AppMain::startAppUpdateService()
{
    // Created once the first frame is up; from here the menu's update item
    // is answered and the Settings tab shows the update dot.
    AppUpdateService& service = AppUpdateService::instance(m_messenger);
    service.setDialogParent(m_view.rootObject());
    m_view.engine()->rootContext()->setContextProperty(QStringLiteral("appUpdateService"), &service);
}

void AppMain::scheduleUpdateCheck()
{
    singleShot(kUpdateCheckDelay, this, [] { AppUpdateService::instance().checkForUpdates(false); });
}

void AppMain::releaseLightsOnQuit()
{
    // The main loop has ended; a local one carries the release (writes,
    // disconnects, BlueZ's answers), within a bound.
    log(QStringLiteral("[Main] Releasing the lights before quitting..."));
    // The window is still up when a session ends the program; a tap now
    // would start what the release is ending.
    if (QQuickItem* content = m_view.contentItem())
        content->setEnabled(false);
    QEventLoop loop;
    const auto done = std::make_shared<bool>(false);
    releaseLightLinks(&loop, done);
    if (!*done) {
        singleShot(kLightReleaseLimit, &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    // Read before the adapter goes: its going ends what was still waiting.
    const bool released = *done;
    BleAdapter::ReleaseTally tally;
    if (BleAdapter* adapter = BleAdapterFactory::instance().existingAdapter())
        tally = adapter->releaseTally();
    QString confirmed =
        QStringLiteral("%1 of %2 confirmed their disconnect.").arg(tally.confirmed).arg(tally.links);
    if (!tally.unconfirmed.isEmpty())
        confirmed += QStringLiteral(" Not confirmed: ") + lightNames(tally.unconfirmed).join(QStringLiteral(", ")) + u'.';
    // Deleted while the application is whole, not among its children later.
    BleAdapterFactory::instance().closeAdapter();
    if (!released)
        log(QStringLiteral("[Main] Lights not all released in time; quitting anyway: ") + confirmed);
    else if (tally.links == 0)
        log(QStringLiteral("[Main] Lights released: none was linked."));
    else if (tally.confirmed < tally.links)
        log(QStringLiteral("[Main] Lights let go without every answer: ") + confirmed);
    else
        log(QStringLiteral("[Main] Lights released: ") + confirmed);
}

void AppMain::showStartupError(const QString& error)
{
    m_outcome = Outcome::failed;
    showStartupErrorApp(m_view, error);
}

void AppMain::showStartupErrorApp(QQuickView& view, const QString& error)
{
    g_startupErrorShown = true;
    installShellContext(*view.engine(), nullptr);
    view.setInitialProperties({{QStringLiteral("error"), startupErrorText(error)}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/StartupErrorApp.qml")));
}

bool AppMain::startupErrorShown()
{
    return g_startupErrorShown.load();
}

} // namespace quorvel

#include "moc_app_main.cpp"
