// The update page and the firmware-switch dialog offscreen, on a simulated
// light over the real light link, with the transfer scripted so that each
// of its events can be shown; the display kept awake over a private bus.
#include "firmware_updater_fixture.h"

#include "bluez_bus.h"
#include "core/ble_adapter/one_shot.h"
#include "features/firmware_update/views/firmware_update_qml.h"
#include "features/firmware_update/views/screen_keep_awake.h"
#include "features/firmware_update/views/update_prompt_state.h"
#include "l10n/app_translations.h"
#include "l10n/l10n_qml.h"
#include "l10n/translator.h"
#include "route/app_navigator.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/widgets_qml.h"
#include "support/locale_guard.h"
#include "support/quick_test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A transfer the test drives event by event: it keeps the handlers and
// ends when told.
struct ScriptedDfu {
    // The handlers the updater passed to startDfu; the test calls them to play each transfer
    // event.
    DfuEventHandlers handlers;
    QString address;
    // Set to end the scripted transfer; the fixture's destructor sets it so no transfer is left
    // waiting.
    OneShot<bool> end;
    // True once the updater has reached startDfu.
    bool started = false;

    void install()
    {
        // Every service the updater builds points back at this script, so the script must outlive
        // any transfer.
        FirmwareUpdater::setDfuServiceFactoryForTesting([this] {
            struct Service final : DfuService {
                ScriptedDfu* script;
                explicit Service(ScriptedDfu* s) : script(s) {}
                QCoro::Task<QString> startDfu(QString address, QString, DfuEventHandlers handlers, DfuParameters) override
                {
                    // The script's fields are filled before suspending; after that the coroutine
                    // waits only on its local copy of the end signal.
                    ScriptedDfu* s = script;
                    s->handlers = std::move(handlers);
                    s->address = address;
                    s->started = true;
                    const OneShot<bool> ending = s->end;
                    co_await ending;
                    co_return QStringLiteral("scripted");
                }
            };
            return std::make_unique<Service>(this);
        });
    }
    // Cleared so later tests do not get a factory that points at this destroyed script.
    ~ScriptedDfu() { FirmwareUpdater::setDfuServiceFactoryForTesting(nullptr); }
};

QString views(const char* file)
{
    // Views are loaded as files from the folder the QUORVEL_FIRMWARE_VIEWS macro names.
    return QStringLiteral(QUORVEL_FIRMWARE_VIEWS "/") + QLatin1String(file);
}

class FirmwareUpdateViewsTest : public FirmwareUpdaterTest {
protected:
    // One engine and one navigator for the whole suite: QML types registered once, /home pushed so
    // the stack is not empty before pages are pushed, and both exposed as context properties the
    // QML reads by name.
    static void SetUpTestSuite()
    {
        L10nQml::registerQmlTypes();
        registerWidgetQmlTypes();
        registerFirmwareUpdateQmlTypes();
        s_navigator = new AppNavigator({RoutePage{QStringLiteral("/home"), {}, nullptr}}, {});
        s_navigator->pushNamed(QStringLiteral("/home"));
        s_engine = new QQmlEngine;
        s_engine->rootContext()->setContextProperty(QStringLiteral("appTheme"), &AppTheme::themeData());
        s_engine->rootContext()->setContextProperty(QStringLiteral("appNavigator"), s_navigator);
    }
    // The engine goes before the navigator its root context refers to.
    static void TearDownTestSuite()
    {
        delete s_engine;
        delete s_navigator;
    }

    // English as locale and fallback for the text expectations; a connected light offered a
    // published version-7 image that the page shows as boot 7, with remarks; the scripted transfer
    // installed last.
    FirmwareUpdateViewsTest()
    {
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        translator.setLocale(LocaleId::fromName(u"en_US"));
        device = connectLight();
        firmware = publish(firmwareArchive(firmwareImage(1000, 7), true, 7), true, 7);
        firmware.remarks = QStringLiteral("Faster pairing");
        device->setUpdateModel(updateFor(firmware));
        script.install();
    }

    // Ending the transfer first lets the waiting coroutine finish before the view and the light
    // are torn down.
    ~FirmwareUpdateViewsTest() override
    {
        script.end.set(true);
        view.reset();
        settle();
    }

    // Initial properties are set before the source, so routeArguments is there while the root is
    // built; on a load failure the assert reports the first QML error.
    void open(const QVariantMap& arguments)
    {
        view = std::make_unique<QQuickView>(s_engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(420, 780);
        view->setInitialProperties({{QStringLiteral("routeArguments"), arguments}});
        view->setSource(QUrl::fromLocalFile(views("UpdatePromptView.qml")));
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
    }

    QQuickItem* item(const QString& name) const { return findItem(view->rootObject(), name); }
    // An item that is absent counts as not shown.
    bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    UpdatePromptState* promptState() const
    {
        return qvariant_cast<UpdatePromptState*>(view->rootObject()->property("promptState"));
    }

    // Fails the test when the item is absent or hidden, then clicks its centre mapped into the
    // scene.
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target && target->isVisible()) << name.toStdString();
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        settle();
    }

    // Saved where QUORVEL_GRAB_DIR names, to be looked at.
    void keepGrab(const QString& name) const
    {
        // Without the variable no image is written, so grabs cost nothing in normal runs.
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (!folder.isEmpty())
            view->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Fails unless the updater reaches startDfu.
    void runUntilTransfer() { ASSERT_TRUE(drive([this] { return script.started; })); }

    // A completion callback as a page passes it: a function that counts its calls.
    QJSValue countingCallback()
    {
        // Each call of the returned JS function appends '|' to m_calls' objectName, and
        // callbackCalls counts them. A parentless QObject wrapped by newQObject would otherwise
        // become JavaScript-owned, so C++ ownership keeps the engine's collector from deleting
        // this member.
        QJSValue target = s_engine->newQObject(&m_calls);
        QQmlEngine::setObjectOwnership(&m_calls, QQmlEngine::CppOwnership);
        return s_engine->evaluate(QStringLiteral("(function(o) { return function() { o.objectName += '|' } })"))
            .call({target});
    }
    int callbackCalls() const { return int(m_calls.objectName().count(QLatin1Char('|'))); }

    static inline QQmlEngine* s_engine = nullptr;
    static inline AppNavigator* s_navigator = nullptr;
    FirmwareModel firmware;
    BleDevice* device = nullptr;
    ScriptedDfu script;
    std::unique_ptr<QQuickView> view;

private:
    // Its objectName is the tally of callback calls.
    QObject m_calls;
};

} // namespace

TEST_F(FirmwareUpdateViewsTest, TheStatusLineFollowsTheUpdatersCondition)
{
    FirmwareUpdater updater;
    // Before any transfer the status line is just the size text it is given.
    EXPECT_EQ(UpdatePromptState::statusTextFor(updater, QStringLiteral("1.50 KB")), QStringLiteral("1.50 KB"));
    runTask(updater.updateDeviceFirmware(updateFor(firmware), device));
    runUntilTransfer();
    const DfuEventHandlers& h = script.handlers;
    const QString a = script.address;
    struct Step {
        std::function<void()> event;
        QString text;
    };
    const auto t = [](const char* key) { return tr(QString::fromLatin1(key)); };
    // Each event in order sets a new line. After completion the validating wait runs: 2500 ms
    // shows 25%, so the wait is 10 s, and 7500 ms more reaches success. Abort and error still
    // change the line after success.
    const std::vector<Step> steps{
        {[&] { h.onDeviceConnecting(a); }, t("firmware_update_connecting_device")},
        {[&] { h.onDfuProcessStarting(a); }, t("firmware_update_preparing")},
        {[&] { h.onEnablingDfuMode(a); }, t("firmware_update_enabling_dfu")},
        {[&] { h.onProgressChanged(a, 42); }, t("firmware_update_uploading_firmware") + " 42%"},
        {[&] { h.onFirmwareValidating(a); }, t("validatingFirmware") + " 0%"},
        {[&] { h.onDeviceDisconnecting(a); }, t("firmware_update_validating_tips")},
        {[&] { h.onDfuCompleted(a); }, t("firmware_update_validating_tips") + " 0%"},
        {[&] { clock.advance(2500ms); }, t("firmware_update_validating_tips") + " 25%"},
        {[&] { clock.advance(7500ms); }, t("firmware_update_success")},
        {[&] { h.onDfuAborted(a); }, t("firmware_update_upgrade_aborted")},
        {[&] { h.onError(a, 1, "DFU_REMOTE_ERROR", "gone"); }, t("firmware_update_upgrade_failed")},
    };
    for (const Step& step : steps) {
        step.event();
        settle();
        EXPECT_EQ(UpdatePromptState::statusTextFor(updater, {}), step.text);
    }
    // The user sees a fixed sentence for DFU_REMOTE_ERROR, not the light's "gone".
    EXPECT_EQ(*updater.dfuError(),
              QStringLiteral("Update error: The light did not accept this firmware. Try again later or contact support."))
        << "the light's own words are in the log";
}

TEST_F(FirmwareUpdateViewsTest, ThePageStartsOnceLosesItsBackButtonAndOffersDoneAtTheEnd)
{
    // Restores the locale after the locale loop below.
    const test::LocaleGuard restoreEnglish;
    open({{QStringLiteral("deviceId"), device->id()},
          {QStringLiteral("onUpdateCompleted"), QVariant::fromValue(countingCallback())}});
    EXPECT_EQ(text(QStringLiteral("updateStatus")), firmware.readableFileSize());
    // The version line shows type, then version.
    EXPECT_EQ(text(QStringLiteral("updateVersion")), QStringLiteral("boot 7"));
    EXPECT_EQ(text(QStringLiteral("updateRemarks")), QStringLiteral("Faster pairing"));
    EXPECT_TRUE(shown(QStringLiteral("updateStart")));
    EXPECT_TRUE(shown(QStringLiteral("updateBack")));
    EXPECT_TRUE(shown(QStringLiteral("updateBeforeNote")));
    EXPECT_FALSE(shown(QStringLiteral("updateDone")));
    EXPECT_FALSE(shown(QStringLiteral("updateProgress")));
    keepGrab(QStringLiteral("update_page_open"));

    click(QStringLiteral("updateStart"));
    EXPECT_FALSE(shown(QStringLiteral("updateBack"))) << "no way back once started";
    EXPECT_FALSE(shown(QStringLiteral("updateStart")));
    EXPECT_FALSE(shown(QStringLiteral("updateBeforeNote")));
    runUntilTransfer();

    script.handlers.onProgressChanged(script.address, 42);
    settle();
    EXPECT_TRUE(text(QStringLiteral("updateStatus")).endsWith(QStringLiteral(" 42%")));
    EXPECT_TRUE(shown(QStringLiteral("updateProgress")));
    EXPECT_TRUE(shown(QStringLiteral("updateTransportNote")));
    // Progress 42 appears as 0.42 on the bar.
    EXPECT_DOUBLE_EQ(item(QStringLiteral("updateProgress"))->property("value").toDouble(), 0.42);
    // Grabs in three locales, one of them right to left, only to be looked at, with nothing
    // asserted.
    for (const char* locale : {"en_US", "zh_CN", "ar_AE"}) {
        Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(locale)));
        settle();
        keepGrab(QStringLiteral("update_page_transfer_") + QLatin1String(locale));
    }
    Translator::instance().setLocale(LocaleId::fromName(u"en_US"));

    // A boot image: "done" and the completion come together, 10 s after the transfer.
    script.handlers.onDfuCompleted(script.address);
    settle();
    EXPECT_TRUE(shown(QStringLiteral("updateValidatingNote")));
    EXPECT_FALSE(shown(QStringLiteral("updateTransportNote")));
    // At 9.9 s neither done nor the callback; at 10 s both, once.
    clock.advance(9900ms);
    settle();
    EXPECT_FALSE(shown(QStringLiteral("updateDone")));
    EXPECT_EQ(callbackCalls(), 0);
    clock.advance(100ms);
    settle();
    EXPECT_TRUE(shown(QStringLiteral("updateDone")));
    EXPECT_EQ(callbackCalls(), 1);
    keepGrab(QStringLiteral("update_page_done"));
    EXPECT_EQ(text(QStringLiteral("updateStatus")), tr(QStringLiteral("firmware_update_success")));
    EXPECT_FALSE(shown(QStringLiteral("updateBack")));
    // Each press of "done" after success goes to the caller's callback again.
    const int depth = s_navigator->depth();
    click(QStringLiteral("updateDone"));
    click(QStringLiteral("updateDone"));
    EXPECT_EQ(callbackCalls(), 3);
    EXPECT_EQ(s_navigator->depth(), depth) << "the caller decides how to leave";
}

TEST_F(FirmwareUpdateViewsTest, AnAbortOrAnErrorOffersDoneThatClosesThePage)
{
    open({{QStringLiteral("deviceId"), device->id()}});
    UpdatePromptState* state = promptState();
    ASSERT_TRUE(state);
    // Started through the state object instead of a click.
    state->start();
    runUntilTransfer();
    script.handlers.onDfuAborted(script.address);
    settle();
    EXPECT_EQ(text(QStringLiteral("updateStatus")), tr(QStringLiteral("firmware_update_upgrade_aborted")));
    EXPECT_TRUE(shown(QStringLiteral("updateDone")));
    // After an abort, dismiss reports that the page closes itself.
    EXPECT_TRUE(state->dismiss()) << "the page closes itself";
    // The failure in the user's language: a sentence that says what to do.
    const std::pair<const char*, const char*> failures[] = {
        {"en_US", "Update error: The light did not accept this firmware. Try again later or contact support."},
        {"de_DE", "Update-Fehler: Die Leuchte hat diese Firmware nicht angenommen. Versuche es später erneut oder wende "
                  "dich an den Support."},
        {"zh_CN", "更新错误: 灯具未接受此固件。请稍后重试或联系客服。"},
        {"ar_AE", "خطأ في التحديث: لم يقبل المصباح هذا البرنامج الثابت. أعد المحاولة لاحقًا أو تواصل مع الدعم."},
    };
    // The same error, code 4, in each locale; the line shown comes from the current language,
    // never from the light's text.
    for (const auto& [locale, failure] : failures) {
        Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(locale)));
        script.handlers.onError(script.address, 4, QStringLiteral("DFU_REMOTE_ERROR"),
                                QStringLiteral("init packet refused"));
        settle();
        EXPECT_TRUE(shown(QStringLiteral("updateError")));
        EXPECT_EQ(text(QStringLiteral("updateError")), QString::fromUtf8(failure));
        keepGrab(QStringLiteral("update_page_failure_") + QLatin1String(locale));
    }
    Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
    EXPECT_TRUE(state->dismiss());
    // After the error the light no longer reports an update in progress.
    EXPECT_FALSE(device->isFirmwareUpdating());
}

TEST_F(FirmwareUpdateViewsTest, AGivenUpdateReplacesTheLightsOffer)
{
    FirmwareModel forced = firmware;
    forced.type = FirmwareType::matter;
    forced.version = 96;
    // An update in the route arguments wins over the light's own offer: matter 96 is shown instead
    // of boot 7.
    open({{QStringLiteral("deviceId"), device->id()},
          {QStringLiteral("update"), QVariant::fromValue(FirmwareUpdateModel{forced, FirmwareType::matter})}});
    EXPECT_EQ(text(QStringLiteral("updateVersion")), QStringLiteral("matter 96"));
}

TEST_F(FirmwareUpdateViewsTest, TheSwitchDialogCompletesOnceAtFortySecondsAndNeverAfterClosing)
{
    QQmlComponent component(s_engine, QUrl::fromLocalFile(views("FirmwareUpdateDialog.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    view = std::make_unique<QQuickView>(s_engine, nullptr);
    view->resize(420, 780);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Run twice: left open, the dialog emits completed once at 40 s and never again by 100 s;
    // closed at 20 s, it never emits.
    for (bool closeEarly : {false, true}) {
        std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(view->contentItem())}}));
        ASSERT_TRUE(dialog) << component.errorString().toStdString();
        QSignalSpy completed(dialog.get(), SIGNAL(completed()));
        QMetaObject::invokeMethod(dialog.get(), "open");
        settle();
        clock.advance(20s);
        settle();
        if (!closeEarly)
            keepGrab(QStringLiteral("firmware_switch_dialog"));
        if (closeEarly)
            QMetaObject::invokeMethod(dialog.get(), "close");
        // 20 s + 19 s = 39 s, one second short of completion.
        clock.advance(19s);
        settle();
        EXPECT_EQ(completed.size(), 0);
        clock.advance(1s);
        settle();
        EXPECT_EQ(completed.size(), closeEarly ? 0 : 1);
        clock.advance(60s);
        settle();
        EXPECT_EQ(completed.size(), closeEarly ? 0 : 1);
    }
}

TEST_F(FirmwareUpdateViewsTest, ThePushedPageKeepsItsArgumentsAndCallback)
{
    QQmlComponent pusher(s_engine);
    // A QML object calls pushPage through the navigator context property, as a page would, passing
    // a JS callback with the arguments.
    pusher.setData(QStringLiteral("import QtQml\nQtObject { function push(id, done) { return appNavigator.pushPage(\"%1\", "
                                  "{ deviceId: id, onUpdateCompleted: done }) } }")
                       .arg(QUrl::fromLocalFile(views("UpdatePromptView.qml")).toString())
                       .toUtf8(),
                   QUrl());
    std::unique_ptr<QObject> caller(pusher.create());
    ASSERT_TRUE(caller) << pusher.errorString().toStdString();
    const int depth = s_navigator->depth();
    QVariant pushed;
    QMetaObject::invokeMethod(caller.get(), "push", Q_RETURN_ARG(QVariant, pushed), Q_ARG(QVariant, device->id()),
                              Q_ARG(QVariant, QVariant::fromValue(countingCallback())));
    ASSERT_TRUE(pushed.toBool());
    ASSERT_EQ(s_navigator->depth(), depth + 1);
    const QModelIndex top = s_navigator->index(s_navigator->rowCount() - 1);
    EXPECT_EQ(s_navigator->data(top, AppNavigator::PageRole).toUrl().fileName(), QStringLiteral("UpdatePromptView.qml"));
    const QVariantMap arguments = s_navigator->data(top, AppNavigator::ArgumentsRole).toMap();
    EXPECT_EQ(arguments.value(QStringLiteral("deviceId")).toString(), device->id());
    EXPECT_TRUE(arguments.value(QStringLiteral("onUpdateCompleted")).value<QJSValue>().isCallable());
    // An empty page URL is refused.
    EXPECT_FALSE(s_navigator->pushPage(QUrl()));
    // The route id read earlier finishes the leave, since the suite shares this navigator with
    // later tests.
    s_navigator->pop();
    s_navigator->finishLeave(s_navigator->data(top, AppNavigator::RouteIdRole).toInt());
}

// ---- keeping the display awake ----

namespace {

// The desktop's screen saver as far as the page uses it.
class ScreenSaverDouble : public QDBusVirtualObject {
public:
    // Inhibit records its reason and answers with cookies counting up from 41, as m_next starts at
    // 40 and is incremented first; UnInhibit records the cookie it gets. Other members return
    // false and stay unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("Inhibit")) {
            inhibits.append(message.arguments().value(0).toString());
            connection.send(message.createReply(QVariant::fromValue(quint32(++m_next))));
        } else if (message.member() == QLatin1String("UnInhibit")) {
            released.append(message.arguments().value(0).toUInt());
            connection.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }
    // Empty introspection; the client calls methods by name.
    QString introspect(const QString&) const override { return {}; }

    QStringList inhibits;
    QList<quint32> released;

private:
    // The last cookie handed out.
    quint32 m_next = 40;
};

class ScreenKeepAwakeTest : public ::testing::Test {
protected:
    // A client connection on the private bus under a fixed name, and ScreenKeepAwake told to use
    // that name.
    ScreenKeepAwakeTest()
    {
        client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("keep-awake-client"));
        ScreenKeepAwake::setConnectionForTesting(QStringLiteral("keep-awake-client"));
    }
    ~ScreenKeepAwakeTest() override
    {
        // Restored to the default before the connections close.
        ScreenKeepAwake::setConnectionForTesting({});
        QDBusConnection::disconnectFromBus(QStringLiteral("keep-awake-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("screen-saver"));
    }

    // The screen saver is served only when a test calls this, so one test can run without it.
    void serve()
    {
        service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("screen-saver"));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver));
    }

    PrivateSystemBus bus;
    // Empty-named connections until the constructor or serve connects them.
    QDBusConnection client{QString()};
    QDBusConnection service{QString()};
    ScreenSaverDouble screenSaver;
    LogCapture logs;
};

} // namespace

TEST_F(ScreenKeepAwakeTest, ThePageKeepsTheDisplayAwakeWhileOpen)
{
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    serve();
    // Building the prompt state sends the inhibit; destroying it releases cookie 41, the first one
    // handed out.
    auto state = std::make_unique<UpdatePromptState>();
    ASSERT_TRUE(waitUntil([&] { return !screenSaver.inhibits.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return logs.contains("[ScreenKeepAwake] display kept awake"); }));
    EXPECT_EQ(screenSaver.inhibits.size(), 1);
    state.reset();
    ASSERT_TRUE(waitUntil([&] { return !screenSaver.released.isEmpty(); }));
    EXPECT_EQ(screenSaver.released, QList<quint32>{41});
}

TEST_F(ScreenKeepAwakeTest, AnInhibitReleasedBeforeItsAnswerIsLiftedWhenItComes)
{
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    serve();
    {
        // Released before the Inhibit reply arrives: the inhibit is still sent once, and cookie 41
        // is released when it comes back.
        ScreenKeepAwake keepAwake;
        keepAwake.acquire(QStringLiteral("test"));
        keepAwake.release();
    }
    ASSERT_TRUE(waitUntil([&] { return !screenSaver.released.isEmpty(); }));
    EXPECT_EQ(screenSaver.inhibits.size(), 1);
    EXPECT_EQ(screenSaver.released, QList<quint32>{41});
}

TEST_F(ScreenKeepAwakeTest, WithoutAScreenSaverOrABusItOnlyLogs)
{
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    // The bus runs but no screen saver is served, so the inhibit is refused and only logged.
    ScreenKeepAwake keepAwake;
    keepAwake.acquire(QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] { return logs.contains("[ScreenKeepAwake] inhibit refused: "); }));
    EXPECT_FALSE(keepAwake.isHeld());

    // An unknown connection name means no bus at all; this is logged at once, with no wait.
    ScreenKeepAwake::setConnectionForTesting(QStringLiteral("no-such-connection"));
    ScreenKeepAwake offline;
    offline.acquire(QStringLiteral("test"));
    EXPECT_TRUE(logs.contains("[ScreenKeepAwake] no session bus; the display may sleep"));
    EXPECT_FALSE(offline.isHeld());
}
