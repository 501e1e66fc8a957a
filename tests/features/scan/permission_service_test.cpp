// The Bluetooth permission as the desktop knows it (from the central's
// state), and the way to the system's Bluetooth settings.
#include "scan_test_support.h"

#include "core/platform/settings_jump.h"
#include "core/services/app_toast.h"
#include "features/scan/permission_service.h"
#include "support/locale_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Runs the task inside a wrapper coroutine that stores its result in shared storage, then settles
// events. If the task has not finished by then, the expectation fails and a default `T` is
// returned. `running` keeps the wrapper alive until the return.
template <typename T>
T await(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    auto run = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> result) -> QCoro::Task<> {
        *result = co_await inner;
    };
    auto running = run(std::move(task), out);
    settle();
    EXPECT_TRUE(out->has_value());
    return out->value_or(T{});
}

// One row of the status table: the central's state and the permission, scan flag and service
// status expected from it.
struct StatusCase {
    const char* name;
    BleCentralStatus central;
    AppPermissionStatus permission;
    bool canScan;
    SystemServiceStatus service;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const StatusCase& c, std::ostream* out)
{
    *out << c.name;
}

class PermissionServiceTest : public ScanFixture, public ::testing::WithParamInterface<StatusCase> {};

// Every public path, from check, request and connect to both scan checks, must agree with the one
// row. The converter must also log the central and permission, with two spaces before `ret=`.
TEST_P(PermissionServiceTest, ReadsThePermissionFromTheCentral)
{
    const StatusCase& c = GetParam();
    central->setStatus(c.central);
    PermissionService& service = PermissionService::createService();

    EXPECT_EQ(await(service.checkPermissionStatus(AppPermission::bluetooth)), c.permission);
    EXPECT_EQ(await(service.requestPermission(AppPermission::bluetooth)), c.permission);
    EXPECT_EQ(await(service.requestConnectPermission()), c.permission == AppPermissionStatus::granted);
    const PermissionCheckResult check = await(service.checkScanPermissions());
    EXPECT_EQ(check.canScan(), c.canScan);
    const ScanPermissionStatus status = await(service.checkScanStatus());
    EXPECT_EQ(status.canScan, c.canScan);
    EXPECT_EQ(status.hasDenied, c.permission == AppPermissionStatus::denied);
    EXPECT_EQ(IOSPermissionService::serviceStatusOf(c.central), c.service);
    EXPECT_GE(logs.count(QStringLiteral("[IOSPermissionService] _convertAdapterStateToPermission: ")
                         + toString(c.central) + QStringLiteral("  ret=") + toString(c.permission)),
              1);
}

// Powered off still counts as granted and scannable. Location services off yields an unknown
// permission and blocks scanning. Test names come from `name`.
INSTANTIATE_TEST_SUITE_P(
    Statuses, PermissionServiceTest,
    ::testing::Values(
        StatusCase{"Ready", BleCentralStatus::ready, AppPermissionStatus::granted, true, SystemServiceStatus::allServicesOn},
        StatusCase{"Off", BleCentralStatus::poweredOff, AppPermissionStatus::granted, true, SystemServiceStatus::bluetoothOff},
        StatusCase{"Refused", BleCentralStatus::unauthorized, AppPermissionStatus::denied, false,
                   SystemServiceStatus::unavailable},
        // Nothing answered yet: not granted, but the scan may go on and find out.
        StatusCase{"NotSettled", BleCentralStatus::unknown, AppPermissionStatus::notDetermined, true,
                   SystemServiceStatus::unavailable},
        StatusCase{"NoAdapter", BleCentralStatus::unsupported, AppPermissionStatus::notDetermined, true,
                   SystemServiceStatus::unavailable},
        StatusCase{"LocationOff", BleCentralStatus::locationServicesDisabled, AppPermissionStatus::unknown, false,
                   SystemServiceStatus::unavailable}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// An undetermined status must not start listening. The first determined read starts it, and a
// second read does not log a second start.
TEST_F(ScanFixture, PermissionServiceListensOnceADeterminedStatusWasRead)
{
    auto& service = static_cast<IOSPermissionService&>(PermissionService::createService());
    QSignalSpy published(&service, &PermissionService::serviceStatusChanged);

    central->setStatus(BleCentralStatus::unknown);
    await(service.checkPermissionStatus(AppPermission::bluetooth));
    EXPECT_FALSE(service.isListening());
    EXPECT_EQ(logs.count(QStringLiteral("[IOSPermissionService] _startListeningToServices _bluetoothStatus=notDetermined return")), 1);

    central->setStatus(BleCentralStatus::ready);
    await(service.checkPermissionStatus(AppPermission::bluetooth));
    await(service.checkPermissionStatus(AppPermission::bluetooth));
    EXPECT_TRUE(service.isListening());
    EXPECT_EQ(logs.count(QStringLiteral("[IOSPermissionService] _startListeningToServices Starting service listening")), 1);

    central->setStatus(BleCentralStatus::poweredOff);
    central->setStatus(BleCentralStatus::unsupported);
    central->setStatus(BleCentralStatus::ready);
    // Once listening, each of the three central changes publishes exactly one mapped service
    // status, in order.
    ASSERT_EQ(published.size(), 3);
    EXPECT_EQ(published.at(0).at(0).value<SystemServiceStatus>(), SystemServiceStatus::bluetoothOff);
    EXPECT_EQ(published.at(1).at(0).value<SystemServiceStatus>(), SystemServiceStatus::unavailable);
    EXPECT_EQ(published.at(2).at(0).value<SystemServiceStatus>(), SystemServiceStatus::allServicesOn);
}

// ---- the system's Bluetooth settings ----

class SettingsJumpTest : public ::testing::Test {
protected:
    // PATH is pointed at an empty temporary directory, so only stubs from `install` can be found.
    // Launches are recorded rather than run, and the recorder reports success.
    SettingsJumpTest()
    {
        m_path = qgetenv("PATH");
        m_desktop = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("PATH", m_bin.path().toLocal8Bit());
        SettingsJump::setLauncherForTesting([this](const QString& program, const QStringList& arguments) {
            started << (QStringList{program} + arguments);
            return true;
        });
    }
    // Removes the launcher and restores both environment variables, even when a test changed them.
    ~SettingsJumpTest() override
    {
        SettingsJump::setLauncherForTesting(nullptr);
        qputenv("PATH", m_path);
        qputenv("XDG_CURRENT_DESKTOP", m_desktop);
    }

    // Writes a shell stub that only its owner may run and returns its full path, which is what the
    // launcher receives.
    QString install(const QString& name)
    {
        QFile file(QDir(m_bin.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file.fileName();
    }

    QList<QStringList> started;

private:
    // Removed with its stubs when the fixture is destroyed.
    QTemporaryDir m_bin;
    QByteArray m_path;
    QByteArray m_desktop;
};

// GNOME (from "ubuntu:GNOME") and KDE each get their own program and argument. `blueman-manager`
// is installed, but none of these three desktops gets it.
TEST_F(SettingsJumpTest, StartsTheDesktopsOwnSettingsProgramDirectly)
{
    const QString gnome = install(QStringLiteral("gnome-control-center"));
    const QString kde = install(QStringLiteral("systemsettings"));
    install(QStringLiteral("blueman-manager"));

    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    EXPECT_TRUE(SettingsJump::jumpToSystemSettings());
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_TRUE(SettingsJump::jumpToSystemSettings());
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    EXPECT_TRUE(SettingsJump::jumpToSystemSettings());

    ASSERT_EQ(started.size(), 3);
    EXPECT_EQ(started[0], (QStringList{gnome, QStringLiteral("bluetooth")}));
    EXPECT_EQ(started[1], (QStringList{kde, QStringLiteral("kcm_bluetooth")}));
    // A desktop without its own entry gets the first installed program.
    EXPECT_EQ(started[2], (QStringList{gnome, QStringLiteral("bluetooth")}));
}

TEST_F(SettingsJumpTest, WithoutASettingsProgramTheUserGetsANotice)
{
    useLocale(QStringLiteral("en_US"));
    LogCapture logs;
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");

    // With PATH holding no stubs, nothing is launched and the call reports failure.
    EXPECT_FALSE(SettingsJump::jumpToSystemSettings());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(logs.count(QStringLiteral("[SettingsJump] No Bluetooth settings program installed")), 1);
    // Without a toast host on screen the notice goes to the log.
    EXPECT_EQ(logs.count(QStringLiteral("[AppToast] No active messenger: No Bluetooth settings program was found")), 1);
}

} // namespace
