#include "app_delegate.h"
#include "app_library.h"
#include "app_menu.h"
#include "main_window.h"
#include "termination_signals.h"
#include "window_menu_bar.h"

#include <QGuiApplication>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("quorvel"));
    quorvel::quitOnTerminationSignals();

    quorvel::MainWindow window;
    quorvel::AppMenuBar menus;
    quorvel::AppMenu* appMenu = menus.addMenu(QStringLiteral("quorvel"));
    appMenu->addItem({QStringLiteral("QuitMenuItem"), QStringLiteral("Quit quorvel"), [] { QCoreApplication::quit(); }});
    quorvel::AppDelegate delegate;
    delegate.applicationDidFinishLaunching(&window, &window.messenger(), &menus);
    quorvel::installWindowMenuBar(window, menus);

    // The application ends when its window closes.
    window.start([&window](QQuickView& view) { quorvel::appMain(view, &window.messenger()); });
    return app.exec();
}
