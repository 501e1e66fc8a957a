/*
 * Tests the plug-in's method channel through the CaptureFixture helpers: each call goes in by name
 * with a QVariant argument and its MethodReply is checked. The cases cover how setters accept or
 * refuse arguments and what reaches the rhythm bridge, the reply kind and value of every fixed
 * method, and the sustained-execution token. They also cover the ordering and filtering of the
 * sources list and its fallback after a failed query, and the trace window's length and file
 * reset. A last test checks the debug log on its own: its enable switch, and that writes never
 * pass through a planted symbolic link.
 */
#include "capture_test_support.h"

#include <QFileInfo>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace mirelune;
using namespace mirelune::test;
using quorvel::MethodReply;

namespace {

// Adds nothing to CaptureFixture; the tests use its plugin, backend, log, clock, call and logLines
// members.
class PluginMethods : public CaptureFixture {};

// Builds a QVariantMap from key and value pairs; QVariantMap::insert replaces, so a repeated key
// keeps its last value.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> items)
{
    QVariantMap m;
    for (const auto& [k, v] : items)
        m.insert(k, v);
    return m;
}

}  // namespace

// Every setter replies success with a Bool, true only when the argument is accepted; a refusal is
// a false value, never an error reply.
TEST_F(PluginMethods, SettersFollowTheArgumentRules)
{
    struct Case {
        const char* method;
        QVariant arguments;
        bool accepted;
    };
    // An invalid QVariant, which stands for a nil argument.
    const QVariant none;
    // The cases show that a whole-number double such as 1.0 passes where an integer is wanted,
    // while 2.5, strings, booleans, 1e19 and 2^53+1 are refused; setSpatialFixtures and
    // setRhythmPalette also take a bare list in place of the map.
    const Case cases[] = {
        {"setAudioSensitivity", map({{"level", 3}}), true},
        {"setAudioSensitivity", map({{"level", 1.0}}), true},
        {"setAudioSensitivity", map({{"level", 2.5}}), false},
        {"setAudioSensitivity", map({{"level", "2"}}), false},
        {"setAudioSensitivity", map({{"level", 1e19}}), false},
        {"setAudioSensitivity", QVariantMap(), false},
        {"setAudioSensitivity", none, false},
        {"setAudioSensitivity", QVariantList{2}, false},
        {"setRhythmMasterBrightness", map({{"value", 1}}), true},
        {"setRhythmMasterBrightness", map({{"value", 0.25}}), true},
        {"setRhythmMasterBrightness", map({{"value", QVariant::fromValue<qint64>((1LL << 53) + 1)}}), false},
        {"setRhythmMasterBrightness", map({{"value", true}}), false},
        {"setRhythmSegmentCount", map({{"count", 2}}), true},
        {"setRhythmSegmentCount", map({{"count", 2.5}}), false},
        {"setSpatialFixtures", QVariantList{map({{"deviceId", "a"}})}, true},
        {"setSpatialFixtures", map({{"fixtures", QVariantList()}}), true},
        {"setSpatialFixtures", map({{"fixtures", "x"}}), false},
        {"setSpatialFixtures", QVariantList{1}, false},
        {"setRhythmPalette", map({{"xyPairs", QVariantList{0.3, 0.3}}}), true},
        {"setRhythmPalette", map({{"xyPairs", QVariantList{0.3, 0.3}}, {"rgbBytes", "x"}}), true},
        {"setRhythmPalette", QVariantList{0.3, 0.3}, true},
        {"setRhythmPalette", map({{"rgbBytes", QVariantList{1, 2, 3}}}), false},
        {"setRhythmPalette", map({{"xyPairs", QVariantList{0.3, "y"}}}), false},
        {"configureGraphicsAudioBaseScale", map({{"baseScale", 2.5}}), true},
        {"configureGraphicsAudioBaseScale", map({{"baseScale", std::nan("")}}), false},
        {"configureGraphicsAudioBaseScale", map({{"baseScale", "1"}}), false},
        {"configureGraphicsAudioBaseScale", none, false},
    };
    for (const Case& c : cases) {
        const MethodReply reply = call(QString::fromLatin1(c.method), c.arguments);
        EXPECT_EQ(reply.kind, MethodReply::Kind::success) << c.method;
        // Checked apart from the value so that a refusal that came back as some other type would
        // fail here.
        EXPECT_EQ(reply.value.typeId(), QMetaType::Bool) << c.method;
        EXPECT_EQ(reply.value.toBool(), c.accepted) << c.method << " " << c.arguments.toString().toStdString();
    }
}

// A refused call must leave the earlier value in place: level stays 1 after 2.5 is refused, and
// brightness stays 0.5 after the string "0.1".
TEST_F(PluginMethods, SettersReachTheBridgeAndRefusalsChangeNothing)
{
    HueRhythmEngineBridge& bridge = plugin->bridgeForTesting();
    call("setAudioSensitivity", map({{"level", 1}}));
    call("setAudioSensitivity", map({{"level", 2.5}}));
    EXPECT_EQ(bridge.sensitivityLevel(), 1);
    call("setRhythmMasterBrightness", map({{"value", 1}}));
    EXPECT_FLOAT_EQ(bridge.masterBrightness(), 1.0f);
    call("setRhythmMasterBrightness", map({{"value", 0.5}}));
    call("setRhythmMasterBrightness", map({{"value", "0.1"}}));
    EXPECT_FLOAT_EQ(bridge.masterBrightness(), 0.5f);
    call("setRhythmSegmentCount", map({{"count", 3}}));
    EXPECT_EQ(bridge.segmentCount(), 3);

    struct Scale {
        QVariant value;
        float stored;
    };
    // Accepted scales are clamped to the range 0 to 5: 7 is stored as 5, -1 as 0, and 2.5 as is.
    for (const Scale& s : {Scale{7, 5.0f}, Scale{-1, 0.0f}, Scale{2.5, 2.5f}, Scale{0, 0.0f}}) {
        call("configureGraphicsAudioBaseScale", map({{"baseScale", s.value}}));
        EXPECT_FLOAT_EQ(plugin->graphicsAudioBaseScale(), s.stored);
    }
    // Infinity is refused rather than clamped to 5, so the 0 from the loop's last case stays.
    call("configureGraphicsAudioBaseScale", map({{"baseScale", std::numeric_limits<double>::infinity()}}));
    EXPECT_FLOAT_EQ(plugin->graphicsAudioBaseScale(), 0.0f);
}

TEST_F(PluginMethods, EveryMethodRepliesOnceWithItsKind)
{
    struct Case {
        const char* method;
        // An invalid QVariant here means the reply must be nil, which an empty QVariant compares
        // equal to.
        QVariant expected;  // invalid: nil
    };
    const Case cases[] = {
        {"supportsSystemSharingPicker", false},
        {"checkPermission", 0},
        {"requestPermission", true},
        {"openSystemPermissionSettings", QVariant()},
        {"showPermissionGuideWindow", true},
        {"closePermissionGuideWindow", true},
        {"relaunchApp", QVariant()},
        {"presentSystemPicker", QVariant()},
        {"startRhythmTrace", true},
        {"beginSustainedExecution", QVariant()},
        {"endSustainedExecution", QVariant()},
        {"stopCapture", QVariant()},
    };
    for (const Case& c : cases) {
        const MethodReply reply = call(QString::fromLatin1(c.method));
        EXPECT_EQ(reply.kind, MethodReply::Kind::success) << c.method;
        EXPECT_EQ(reply.value, c.expected) << c.method;
    }
    // The status map must hold exactly these three keys, no more.
    const QVariantMap status = call("checkAudioDriverStatus").value.toMap();
    EXPECT_EQ(sortedKeys(status), (QStringList{"bundledAvailable", "deviceName", "installed"}));
    EXPECT_EQ(status.value("deviceName").toString(), QStringLiteral("Quorvel Audio"));
    const QVariantMap install = call("installAudioDriver").value.toMap();
    EXPECT_TRUE(install.value("success").toBool());
    // The error key must be present with a null value, not left out.
    EXPECT_TRUE(install.contains("error") && install.value("error").isNull());

    // Method names match exactly and case-sensitively; any other name, the empty one included,
    // replies notImplemented.
    for (const char* unknown : {"StopCapture", "stopcapture", "", "startCapture2"})
        EXPECT_EQ(call(QString::fromLatin1(unknown)).kind, MethodReply::Kind::notImplemented) << unknown;
}

// A second begin adds no token and a second end finds none to release, so each change is logged
// only once.
TEST_F(PluginMethods, SustainedExecutionHoldsOneTokenAndLogsEachChangeOnce)
{
    call("beginSustainedExecution");
    call("beginSustainedExecution");
    EXPECT_TRUE(plugin->snapshot().sustainedExecution);
    call("endSustainedExecution");
    call("endSustainedExecution");
    EXPECT_FALSE(plugin->snapshot().sustainedExecution);
    const QStringList lines = logLines();
    EXPECT_EQ(lines.count("sustained execution activity acquired"), 1);
    EXPECT_EQ(lines.count("sustained execution activity released"), 1);
}

TEST_F(PluginMethods, SourcesListDisplaysThenOtherProcessesTitledVisibleWindows)
{
    SyntheticCaptureSettings s = stepSettings();
    // Display ids 7 and 3 are out of order on purpose: the list keeps the backend's order, so id 7
    // is the main display.
    s.displays = {CaptureDisplay{7, 1920, 1080, {0, 0, 1920, 1080}}, CaptureDisplay{3, 2560, 1440, {1920, 0, 2560, 1440}}};
    const qint64 own = QCoreApplication::applicationPid();
    const CaptureApplication other{own + 1, "org.example.player", "Player"};
    const CaptureApplication self{own, "quorvel", "quorvel"};
    const CaptureApplication sameBundle{own + 2, "quorvel", "quorvel"};
    s.windows = {
        CaptureWindow{10, "Movie", {5, 6, 700, 400}, true, other},
        CaptureWindow{11, "Mine", {0, 0, 420, 780}, true, self},
        CaptureWindow{12, "Also mine", {0, 0, 420, 780}, true, sameBundle},
        CaptureWindow{13, "", {0, 0, 10, 10}, true, other},
        CaptureWindow{14, "Hidden", {0, 0, 10, 10}, false, other},
        CaptureWindow{15, "Ownerless", {1, 2, 3, 4}, true, std::nullopt},
    };
    backend->setSettings(s);
    // The main display is the first of the backend's list.
    const QVariantList sources = call("getAvailableSources").value.toList();
    // Two displays plus windows 10 and 15. Window 11 belongs to this process, 12 shares its bundle
    // name, 13 has an empty title and 14 is hidden, so all four are left out.
    ASSERT_EQ(sources.size(), 4);
    auto at = [&](int i) { return sources[i].toMap(); };
    // The main display's title carries its size, and the second display is numbered 2 by its place
    // in the list.
    EXPECT_EQ(at(0).value("title").toString(), QStringLiteral("主显示器 (1920x1080)"));
    EXPECT_EQ(at(1).value("title").toString(), QStringLiteral("显示器 2 (2560x1440)"));
    EXPECT_EQ(at(1).value("left").toDouble(), 1920.0);
    EXPECT_EQ(at(1).value("appName").toString(), QStringLiteral("系统屏幕"));
    EXPECT_EQ(at(2).value("id").toLongLong(), 10);
    EXPECT_EQ(at(2).value("targetType").toInt(), 1);
    EXPECT_EQ(at(2).value("appName").toString(), QStringLiteral("Player"));
    EXPECT_EQ(at(2).value("width").toDouble(), 700.0);
    // The ownerless window 15 is kept, with the generic application name in place of an owner's.
    EXPECT_EQ(at(3).value("appName").toString(), QStringLiteral("应用窗口"));
    // Displays and windows alike carry the same eight keys.
    for (const QVariant& entry : sources)
        EXPECT_EQ(sortedKeys(entry.toMap()),
                  (QStringList{"appName", "height", "id", "left", "targetType", "title", "top", "width"}));

    // A failed query: the one fallback entry from the main display.
    s.queryError = QStringLiteral("no access");
    backend->setSettings(s);
    const QVariantList fallback = call("getAvailableSources").value.toList();
    ASSERT_EQ(fallback.size(), 1);
    EXPECT_EQ(fallback[0].toMap().value("title").toString(), QStringLiteral("主显示器"));
    // The fallback takes its id and size from the first display in the list, here 7 and 1920 by
    // 1080.
    EXPECT_EQ(fallback[0].toMap().value("id").toLongLong(), 7);
    EXPECT_EQ(fallback[0].toMap().value("height").toDouble(), 1080.0);
    EXPECT_TRUE(logLines().contains("getAvailableSources failed or nil: error=no access"));
}

TEST_F(PluginMethods, TraceWindowOpensForAtLeastOneSecondAndRewritesTheHeader)
{
    struct Case {
        QVariant arguments;
        double seconds;
    };
    // No argument, or a durationMs that is not a number, gives 10 seconds; 200 ms is raised to the
    // one-second minimum; 5000 ms gives 5 seconds.
    for (const Case& c : {Case{QVariant(), 10.0}, Case{map({{"durationMs", 200}}), 1.0},
                          Case{map({{"durationMs", 5000}}), 5.0}, Case{map({{"durationMs", "x"}}), 10.0}}) {
        // A stale row is written before each start so that the check below proves the file was cut
        // back to the header alone.
        log->appendTrace(QStringLiteral("stale row\n"));
        const double before = clock->mediaSeconds();
        EXPECT_TRUE(call("startRhythmTrace", c.arguments).value.toBool());
        // The deadline is taken on the fixture's media clock, from the time just before the call.
        EXPECT_DOUBLE_EQ(plugin->snapshot().rhythmTraceDeadline, before + c.seconds);
        QFile file(log->tracePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(MireluneDebugLog::kTraceHeader));
    }
    // After the trace restarts, both the trace file and the log file must be readable and writable
    // by their owner only.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log->tracePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(log->logPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MireluneDebugLog, SwitchIsExactlyOneAndFilesAreNeverFollowedThroughLinks)
{
    // Only the exact string "1" switches the log on; "true", "01", "1 " with a space, "0", the
    // empty string and null all leave it off.
    for (const char* value : {"true", "01", "1 ", "0", ""})
        EXPECT_FALSE(MireluneDebugLog::enabledByValue(value)) << value;
    EXPECT_FALSE(MireluneDebugLog::enabledByValue(nullptr));
    EXPECT_TRUE(MireluneDebugLog::enabledByValue("1"));

    QTemporaryDir dir;
    const MireluneDebugLog off(false, dir.path() + "/off");
    int built = 0;
    // A disabled log must not call the message builder at all, so built stays 0, and it must
    // create no file.
    off.log([&] {
        ++built;
        return QStringLiteral("x");
    });
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(QFileInfo::exists(off.logPath()));

    // A planted link to another file is neither written through nor kept
    // as the trace.
    const MireluneDebugLog on(true, dir.path() + "/on");
    // This first write creates the log file, which is then swapped for a link to the victim file.
    on.write(QStringLiteral("first"));
    const QString victim = dir.path() + "/victim";
    // Creates the victim file empty, so that any write passed through a link would show as a
    // non-zero size.
    QFile(victim).open(QIODevice::WriteOnly);
    QFile::remove(on.logPath());
    ASSERT_TRUE(QFile::link(victim, on.logPath()));
    // The write must not follow the link, so the victim stays at zero bytes.
    on.write(QStringLiteral("secret title"));
    EXPECT_EQ(QFileInfo(victim).size(), 0);
    ASSERT_TRUE(QFile::link(victim, on.tracePath()));
    // Restarting the trace over a link still succeeds, and leaves a plain file at the trace path
    // instead of the link.
    EXPECT_TRUE(on.restartTrace());
    EXPECT_FALSE(QFileInfo(on.tracePath()).isSymLink());
    EXPECT_EQ(QFileInfo(victim).size(), 0);
}
