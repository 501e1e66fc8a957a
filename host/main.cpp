#include "app_library.h"
#include "main_window.h"
#include "termination_signals.h"

#include <QGuiApplication>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("quorvel"));
    quorvel::quitOnTerminationSignals();

    quorvel::MainWindow window;
    // The application ends when its window closes.
    window.start(&quorvel::appMain);
    return app.exec();
}
