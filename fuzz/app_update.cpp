// The update service's JSON: the web service's answer (arbitrary bytes), or
// the cached check as stored in the preferences, read by an automatic check
// that never reaches the network (no service address is configured).
#include "fuzz_app_support.h"

#include "features/app_update/app_update_check_result.h"
#include "features/app_update/app_update_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSettings>

#include <cstdlib>

using namespace quorvel;

namespace app_update_fuzz {

AppUpdateService* g_updates = nullptr;
const AppPackageInfo kPackage{QStringLiteral("1.2.0"), QStringLiteral("27")};

} // namespace app_update_fuzz

using namespace app_update_fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    unsetenv("QUORVEL_SERVICE_URL");
    unsetenv("QUORVEL_SERVICE_TEST_URL");
    fuzz::startApp();
    g_updates = new AppUpdateService(nullptr);
    g_updates->setPackageInfo(kPackage);
    g_updates->setPlatformDescription(QStringLiteral("linux_x64"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        try {
            const AppUpdateCheckResult result = AppUpdateCheckResult::fromResponse(body);
            (void)result.releaseIdentity();
        } catch (const AppUpdateFormatError&) {
        }
        return 0;
    }
    {
        QSettings settings;
        settings.setValue(AppUpdateService::cacheKey(QStringLiteral("x64"), kPackage), QString::fromUtf8(body));
        if (data[0] & 2)
            settings.setValue(QString::fromLatin1(AppUpdateService::kSeenKey), QStringLiteral("1.3.0+28"));
        else
            settings.remove(QString::fromLatin1(AppUpdateService::kSeenKey));
    }
    QCoro::Task<std::optional<AppUpdateCheckResult>> check = g_updates->checkForUpdates(false);
    (void)check;
    (void)g_updates->latestVersion();
    fuzz::settle();
    return 0;
}
