#include "app_delegate.h"
#include "app_library.h"
#include "app_menu.h"
#include "data_folder_claim.h"
#include "l10n/translator.h"
#include "main_window.h"
#include "portal_theme.h"
#include "route_option.h"
#include "termination_signals.h"
#include "window_menu_bar.h"

#include <QGuiApplication>
#include <QThreadPool>

int main(int argc, char* argv[])
{
    // "--help", or a page to open over Home ("--route NAME"); read before Qt
    // starts, so that help needs no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QStringList routeNames = quorvel::appRouteNames();
    const quorvel::RouteOption routeOption = quorvel::parseRouteOption(arguments, routeNames);
    if (routeOption.action != quorvel::RouteOption::Action::run)
        return quorvel::reportRouteOption(routeOption, routeNames);
    quorvel::openRouteAtStart(routeOption.route);

    const bool portalTheme = quorvel::usePortalChooserWhenReachable();
    QGuiApplication app(argc, argv);
    if (portalTheme)
        qunsetenv("QT_QPA_PLATFORMTHEME");
    QGuiApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("quorvel"));
    // One copy per data folder: a later start only brings this one forward.
    quorvel::FolderClaim claim = quorvel::claimDataFolder();
    if (!claim.instance)
        return claim.exitStatus;
    const std::unique_ptr<quorvel::SingleInstance> instance = std::move(claim.instance);
    // Ahead of the application's own quit work (the lights' release), so a
    // start made meanwhile waits for this copy to go instead of being sent to
    // a closing window.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, instance.get(), &quorvel::SingleInstance::beginQuit);
    quorvel::quitOnTerminationSignals();

    quorvel::MainWindow window;
    quorvel::showWindowOnRequest(*instance, window);
    quorvel::AppMenuBar menus;
    // Titled in the user's language once the start sequence has set it; the
    // update item keeps its own two titles.
    menus.setTranslator([](const QString& key) { return quorvel::tr(key); });
    QObject::connect(&quorvel::Translator::instance(), &quorvel::Translator::localeChanged, &menus,
                     &quorvel::AppMenuBar::retranslate);
    quorvel::AppMenu* appMenu = menus.addMenu(QStringLiteral("app_menu_title"), true);
    appMenu->addItem({QStringLiteral("QuitMenuItem"), QStringLiteral("app_menu_quit"), [] { QCoreApplication::quit(); }, true});
    quorvel::AppDelegate delegate;
    delegate.applicationDidFinishLaunching(&window, &window.messenger(), &menus);
    quorvel::installWindowMenuBar(window, menus);

    // The application ends when its window closes.
    window.start([&window, failure = claim.failure](QQuickView& view) {
        if (failure.isEmpty())
            quorvel::appMain(view, &window.messenger());
        else
            quorvel::appStartupError(view, failure);
    });
    int status = app.exec();
    // Pool jobs (thumbnails, decoding) may still use Qt's image plug-ins and
    // the application object: they finish before either goes.
    QThreadPool::globalInstance()->waitForDone();
    // A launcher or a script sees a start that failed, once its window closed.
    if (status == 0 && quorvel::appFailedToStart())
        status = 1;
    // The database and the day log are closed after main returns; the folder
    // is handed over only once they are.
    instance->keepLockUntilExit();
    quorvel::appEndNowIfBluetoothHeld(status);
    return status;
}
