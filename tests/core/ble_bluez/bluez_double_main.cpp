// The BlueZ double as its own process: it owns org.bluez on the bus named by
// DBUS_SYSTEM_BUS_ADDRESS and prints "ready" once it answers.
//   quorvel_bluez_double [advertising interval in ms]
#include "bluez_double.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) {
        std::fprintf(stderr, "quorvel_bluez_double: DBUS_SYSTEM_BUS_ADDRESS is not set\n");
        return 2;
    }
    const int intervalMs = argc > 1 ? std::atoi(argv[1]) : 1000;

    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("bluez"));
    if (!connection.isConnected()) {
        std::fprintf(stderr, "quorvel_bluez_double: %s\n", qPrintable(connection.lastError().message()));
        return 2;
    }
    quorvel::test::BluezDouble::registerTypes();
    quorvel::test::BluezDouble bluez(connection, std::chrono::milliseconds(intervalMs >= 0 ? intervalMs : 1000));
    if (!connection.registerVirtualObject(QStringLiteral("/"), &bluez, QDBusConnection::SubPath)
        || !connection.registerService(quorvel::test::BluezDouble::kService)) {
        std::fprintf(stderr, "quorvel_bluez_double: %s\n", qPrintable(connection.lastError().message()));
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // The starter stops reading after "ready"; the lights' log lines go nowhere.
    if (std::FILE* quiet = std::freopen("/dev/null", "w", stdout); !quiet)
        std::signal(SIGPIPE, SIG_IGN);
    return app.exec();
}
