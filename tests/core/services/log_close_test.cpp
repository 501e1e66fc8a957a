// The day's log as a quit closes it: a light's run of identical frames,
// written with its count a second after the run, is in the file when the
// program ends sooner. A program of its own: logging is set up once per
// process, for the folder of whoever logs first.
#include "core/ble/ble_device.h"
#include "core/ble_protocol/ble_command.h"
#include "core/services/log_utils.h"
#include "core/utils/manual_clock.h"
#include "support/async_test_support.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorvel;

TEST(LogClose, AQuitWithinASecondOfARunOfIdenticalFramesLeavesTheRunAndItsCountInTheLog)
{
    test::TempAppDirs dirs;
    ManualClock clock;
    LogUtils::init();
    LogUtils::installDebugPrintCapture();
    // A light that lives on to the end, as the registry's lights do.
    auto* light = new BleDevice(1, QStringLiteral("mock-desk"), QStringLiteral("Desk"));
    for (int i = 0; i < 3; ++i) {
        const auto sent = test::runTask(light->sendCommand(PowerCommand(true)));
        ASSERT_TRUE(sent->done && !sent->error);
    }

    // What the program's end runs, well within the run's second.
    LogUtils::shutdown();
    QFile log(LogUtils::currentLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList frames;
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("_sendPacket ")))
            frames << line.section(QStringLiteral(" [debugPrint] "), 1);
    }
    const QString frame = QStringLiteral("[BleDeviceProtocol] _sendPacket %1 name = Desk id = mock-desk")
                              .arg(PowerCommand(true).toPacket().loggable());
    EXPECT_EQ(frames, (QStringList{frame, frame + QStringLiteral(" ×2 over 0.0 s")}));
    delete light;
}
