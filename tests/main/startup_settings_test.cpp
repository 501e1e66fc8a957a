// A start over a preferences file far too large to be a settings file (a
// damaged or runaway one): it is neither read nor written, the start goes on
// with the defaults and the day's log says why.
#include "core/services/flags_utils.h"
#include "core/services/log_utils.h"
#include "core/services/url_manager.h"
#include "core/utils/app_settings.h"
#include "main/app_main.h"
#include "main_window.h"
#include "startup_test_support.h"
#include "support/qt_printers.h"
#include "support/settings_file_support.h"
#include "support/temp_app_dirs.h"

#include <QCoroTask>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

TEST(StartupSettings, AnOversizedPreferencesFileIsLeftUntouchedAndTheStartUsesTheDefaults)
{
    test::TempAppDirs dirs;
    const QString path = dirs.configHome() + "/quorvel/quorvel.conf";
    // Values that differ from the defaults, so that reading them would show.
    const QByteArray content = test::paddedSettingsFile(
        "[General]\nZQAccountMgr_agreedPolicy=false\nenv_is_test=true\n", 4 * AppSettings::kMaxFileBytes);
    ASSERT_TRUE(test::writeSettingsFile(path, content));
    const QDateTime modified = QFileInfo(path).lastModified();

    MainWindow window;
    window.show();
    AppMain app(window);
    QSignalSpy servicesDone(&app, &AppMain::postFirstFrameServicesDone);
    QCoro::waitFor(app.run());
    ASSERT_EQ(app.outcome(), AppMain::Outcome::uiStarted);
    ASSERT_TRUE(servicesDone.wait(10000));

    // The defaults: production, and an agreement that this start asked for
    // and recorded, for this session only.
    EXPECT_FALSE(UrlManager::isTestEnvironment());
    EXPECT_TRUE(FlagsUtils::instance().isAgreedPolicy());
    EXPECT_NE(QSettings().fileName(), path);
    EXPECT_TRUE(QSettings().value("ZQAccountMgr_agreedPolicy").toBool());

    EXPECT_TRUE(test::readAll(path) == content) << "left byte for byte";
    EXPECT_TRUE(QFileInfo(path).lastModified() == modified);

    LogUtils::flushLogBuffer();
    const QString logFile = dirs.appDataDir() + "/logs/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    const QString log = QString::fromUtf8(test::readAll(logFile));
    EXPECT_EQ(log.count("[Settings] " + path + " is not read: it is " + QString::number(content.size())
                        + " bytes, far more than a settings file holds"),
              1)
        << log.toStdString();
}
