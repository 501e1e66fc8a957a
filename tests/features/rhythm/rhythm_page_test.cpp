// The Rhythm tab's views offscreen over a real session's controller, and its
// components' looks as tables. Set QUORVEL_RHYTHM_GRABS to a folder to keep a
// picture of every state.
#include "rhythm_test_support.h"

#include "capture/portal_capture_backend.h"

#include "core/services/app_snackbar.h"

#include "core/ble_adapter/simulated_ble_central.h"
#include "core/color/oklab_color.h"
#include "features/rhythm/rhythm_view_style.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "main/qml_registration.h"
#include "support/locale_guard.h"
#include "support/qt_printers.h"
#include "support/quick_test_support.h"

#include <QPointer>
#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickView>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class RhythmPageTest : public ::testing::Test {
protected:
    RhythmPageTest()
    {
        registerQmlTypes();
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        translator.setLocale(LocaleId::fromName(u"en_US"));
        ServiceRegistry::instance().put<DesktopRhythmSyncController>(
            std::shared_ptr<DesktopRhythmSyncController>(s.controller.get(), [](DesktopRhythmSyncController*) {}));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(420, 724);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/DesktopRhythmSyncPage.qml")));
        view.show();
        settle();
    }
    ~RhythmPageTest() override
    {
        view.setSource({});
        settle();
        ServiceRegistry::instance().remove<DesktopRhythmSyncController>({}, true);
    }

    // Posted work done and the page at rest: no transition still running, a
    // frame drawn since.
    void settle()
    {
        RhythmSession::settle();
        EXPECT_TRUE(waitForRest(view));
        RhythmSession::settle();
    }
    QQuickItem* item(const QString& name) const { return findItem(view.rootObject(), name); }
    bool shown(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    QString text(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    QImage grab(const QString& name)
    {
        settle();
        const QImage image = view.grabWindow();
        EXPECT_FALSE(image.isNull());
        const QString folder = qEnvironmentVariable("QUORVEL_RHYTHM_GRABS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        return image;
    }

    // One engine for the program: the texts' singleton serves one engine.
    static QQmlEngine& engine()
    {
        static QQmlEngine* shared = deletedWithApplication(new QQmlEngine);
        return *shared;
    }
    QPointF centreOf(const QString& name) const
    {
        QQuickItem* target = item(name);
        return target ? target->mapToScene(QPointF(target->width() / 2, target->height() / 2)) : QPointF();
    }
    // The palette editor's wheel centre in the window.
    QPointF wheelCentre() const
    {
        QQuickItem* area = item("musicPaletteEditorWheel");
        return area ? area->mapToScene(QPointF(155, 192.32)) : QPointF();
    }
    // A pin's tip as a point of the unit disc.
    QPointF pinPoint(int pin) const
    {
        QQuickItem* p = item(QStringLiteral("paletteEditorPin%1").arg(pin));
        return p ? QPointF((p->x() + 20) / 155 - 1, (p->y() + 57.32 - 192.32) / 155) : QPointF(9, 9);
    }

    RhythmSession s;
    DesktopRhythmSyncController& c = s.open(s.ids());
    QQuickView view{&engine(), nullptr};
};

} // namespace

// One page through its states (one view: the translation singleton belongs
// to the first engine that uses it).
TEST_F(RhythmPageTest, ThePageInEachState)
{
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    EXPECT_FALSE(shown("rhythmPermissionGuide"));
    EXPECT_TRUE(shown("rhythmMainStack"));

    // Music: palettes, no screen input; game and video the reverse.
    EXPECT_TRUE(shown("rhythmPalettes"));
    EXPECT_FALSE(shown("rhythmScreenInput"));
    EXPECT_TRUE(shown("paletteTile_preset_sunset"));
    grab("music");
    click("rhythmModeTab0");
    EXPECT_EQ(c.selectedCategoryIndex(), DesktopRhythmSyncController::kGame);
    EXPECT_TRUE(shown("rhythmScreenInput"));
    EXPECT_FALSE(shown("rhythmPalettes"));
    grab("game");
    click("rhythmModeTab1");

    // During a session the tabs do nothing; sensitivity and palettes work.
    ASSERT_TRUE(s.start());
    settle();
    grab("syncing");
    EXPECT_EQ(item("rhythmMasterButton")->property("label").toString(), c.masterButtonLabel());
    EXPECT_TRUE(item("rhythmMasterButton")->property("active").toBool());
    click("rhythmModeTab2");
    EXPECT_EQ(c.selectedCategoryIndex(), DesktopRhythmSyncController::kMusic);
    click("sensitivityOption4");
    EXPECT_EQ(c.sensitivityLevel(), 4);
    click("paletteTile_preset_aurora");
    EXPECT_EQ(c.selectedPaletteId(), "preset_aurora");
    c.toggleMasterSync(false);
    settle();

    // The status line rounds its figures.
    click("rhythmModeTab0");
    CaptureFrameStats e;
    e.isCapturing = true;
    e.fps = 29.6;
    e.audioPeakLevel = 0.456;
    s.clock.advance(1s);
    c.handleCaptureFrame(e);
    settle();
    EXPECT_EQ(text("rhythmStatusLine"), quorvel::trParams("mirelune_stats_running", {{"fps", "30"}, {"audio", "46"}}));

    // The palette editor closed by its handle changes nothing.
    click("rhythmModeTab1");
    const int palettes = int(c.palettes().size());
    click("paletteAddTile");
    ASSERT_TRUE(shown("musicPaletteEditorPanel"));
    grab("palette_editor");
    click("musicPaletteEditorHandle");
    EXPECT_FALSE(shown("musicPaletteEditorPanel"));
    EXPECT_EQ(c.palettes().size(), palettes);

    // The light picker from the mode card.
    const QPointer<QQuickItem> card = item("rhythmModeCard");
    ASSERT_TRUE(card);
    QTest::mouseClick(&view, Qt::LeftButton, {}, card->mapToScene(QPointF(40, 30)).toPoint());
    settle();
    ASSERT_TRUE(shown("musicSyncDevicePickerPanel"));
    // Each tile shows its light's picture.
    ASSERT_FALSE(s.devices[0]->iconImage().isNull());
    QQuickItem* icon = findItem(item("rhythmDeviceCard_" + s.ids()[0]), "rhythmDeviceCardIcon");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->property("hasImage").toBool());
    grab("device_picker");
    // A tile tapped with the pointer toggles its light (the tile's own
    // `state` once hid the sheet's); the spatial-layout button hands the
    // choice on.
    const QString tile = "rhythmDeviceCard_" + s.ids()[0];
    const bool wasSelected = item(tile)->property("selected").toBool();
    click(tile);
    ASSERT_TRUE(item(tile));
    EXPECT_NE(item(tile)->property("selected").toBool(), wasSelected);
    if (wasSelected)
        click(tile);
    QSignalSpy layoutRequests(&c, &DesktopRhythmSyncController::entertainmentSpaceRequested);
    click("musicSyncDevicePickerLayout");
    EXPECT_FALSE(shown("musicSyncDevicePickerPanel"));
    ASSERT_EQ(layoutRequests.count(), 1);
    EXPECT_TRUE(c.desktopDeviceIds().contains(s.ids()[0]));
    EXPECT_TRUE(layoutRequests[0][0].toStringList().contains(s.ids()[0]));
    ASSERT_TRUE(card);
    QTest::mouseClick(&view, Qt::LeftButton, {}, card->mapToScene(QPointF(40, 30)).toPoint());
    settle();
    ASSERT_TRUE(shown("musicSyncDevicePickerPanel"));
    click("musicSyncDevicePickerHandle");
    EXPECT_FALSE(shown("musicSyncDevicePickerPanel"));

    // Bluetooth off: its banner and the disabled slate button.
    EXPECT_FALSE(shown("rhythmBluetoothBanner"));
    EXPECT_TRUE(item("rhythmMasterButton")->property("enabled").toBool());
    s.lights.central->setStatus(BleCentralStatus::poweredOff);
    settle();
    EXPECT_TRUE(shown("rhythmBluetoothBanner"));
    EXPECT_FALSE(item("rhythmMasterButton")->property("enabled").toBool());
    EXPECT_EQ(item("rhythmMasterButton")->property("label").toString(), quorvel::tr("desktop_rhythm_bt_off"));
    ASSERT_TRUE(waitForRest(view)); // the button's colour settles
    const QImage off = grab("bluetooth_off");
    QQuickItem* button = item("rhythmMasterButton");
    const QPointF edge = button->mapToScene(QPointF(12, button->height() / 2));
    EXPECT_EQ(off.pixelColor(edge.toPoint()), QColor(0x23, 0x2A, 0x3E));

    // Permission not granted: only the guide.
    s.platform->permission = DesktopPermissionStatus::denied;
    c.refreshPermission();
    settle();
    grab("permission");
    EXPECT_TRUE(shown("rhythmPermissionGuide"));
    EXPECT_FALSE(shown("rhythmMainStack"));
    EXPECT_FALSE(shown("rhythmMasterButton"));
    s.platform->permission = DesktopPermissionStatus::granted;
    click("rhythmPermissionRefresh");
    EXPECT_TRUE(shown("rhythmMainStack"));
}

// Game mode started and stopped with the page's button: the status line shows
// the running figures, then the idle text. The stop's own event comes right
// after the last running one, inside the page's 100 ms between updates; it was
// dropped, and the line kept saying "Capturing" for good.
TEST_F(RhythmPageTest, TheStatusLineFollowsAStartAndAStopFromTheButton)
{
    const QString idle = quorvel::tr("mirelune_stats_idle");
    click("rhythmModeTab0");
    ASSERT_TRUE(shown("rhythmScreenInput"));
    EXPECT_EQ(text("rhythmStatusLine"), idle);

    click("rhythmMasterButton");
    auto stream = s.source->latestStream();
    ASSERT_TRUE(stream && stream->startRequested());
    stream->completeStart();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settle();
            return c.isSyncing() && !c.isToggling();
        },
        5000));
    for (int i = 0; i < 10; ++i) {
        s.deliverSplitFrame(i % 2 == 0);
        s.musicStep();
    }
    // The last running event is shown; the stop follows 20 ms later.
    s.clock.advance(1s);
    s.musicStep();
    ASSERT_TRUE(c.isCapturing());
    const QString running = quorvel::trParams(
        "mirelune_stats_running",
        {{"fps", "50"}, {"audio", QString::number(RhythmViewStyle::audioPercent(c.latestPeak()))}});
    EXPECT_EQ(text("rhythmStatusLine"), running);
    grab("status_running");

    click("rhythmMasterButton");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settle();
            return !c.isSyncing() && !c.isToggling();
        },
        5000));
    EXPECT_TRUE(stream->stopped());
    EXPECT_FALSE(item("rhythmMasterButton")->property("active").toBool());
    EXPECT_EQ(text("rhythmStatusLine"), idle);
    grab("status_stopped");
}

// The desktop portal's backend with no session bus to reach it: every call
// fails at once. Asking for permission, and refreshing, end (as unknown):
// the page keeps its guide, and "Grant Permission" and the refresh link are
// usable again instead of waiting forever.
TEST_F(RhythmPageTest, WithNoSessionBusThePermissionGuideIsUsableAgain)
{
    QTemporaryDir nowhere;
    QDBusConnection refusing = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + nowhere.path() + QStringLiteral("/no-bus"), QStringLiteral("rhythm-no-bus"));
    ASSERT_FALSE(refusing.isConnected());
    s.replaceCaptureBackend(
        std::make_unique<mirelune::PortalCaptureBackend>(refusing, nowhere.filePath(QStringLiteral("capture.ini"))));
    s.platform->permission = DesktopPermissionStatus::denied;
    c.refreshPermission();
    settle();
    ASSERT_TRUE(shown("rhythmPermissionGuide"));
    s.platform->askPlugin = true;

    QQuickItem* grant = item("rhythmPermissionGuideButton");
    ASSERT_TRUE(grant);
    ASSERT_TRUE(grant->isEnabled());
    const auto usableAgain = [&] {
        return QTest::qWaitFor(
            [&] {
                settle();
                return !c.isCheckingPermission() && grant->isEnabled();
            },
            10000);
    };
    click("rhythmPermissionGuideButton");
    EXPECT_TRUE(usableAgain()) << "\"Grant Permission\" stayed disabled";
    EXPECT_EQ(c.permissionStatus(), DesktopPermissionStatus::unknown);
    EXPECT_TRUE(shown("rhythmPermissionGuide"));
    EXPECT_FALSE(shown("rhythmMainStack"));
    grab("permission_no_bus");

    click("rhythmPermissionRefresh");
    EXPECT_TRUE(usableAgain()) << "the refresh never ended";
    EXPECT_TRUE(shown("rhythmPermissionGuide"));
    EXPECT_EQ(item("rhythmPermissionRefresh")->property("color").value<QColor>(), QColor(0x38, 0xBD, 0xF8));
    QDBusConnection::disconnectFromBus(refusing.name());
}

// Right to left, the screen-input rows and the light picker's header start
// from the right: items placed by x, and texts aligned only by their own
// direction, stayed on the left (the title ran under the counter).
TEST_F(RhythmPageTest, RightToLeftRowsAndPickerHeaderStartFromTheRight)
{
    const test::LocaleGuard restoreEnglish;
    Translator::instance().setLocale(LocaleId::fromName(u"ar_AE"));
    view.setSource({});
    settle();
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/DesktopRhythmSyncPage.qml")));
    settle();
    ASSERT_EQ(view.status(), QQuickView::Ready);
    const auto rect = [this](const QString& name) {
        QQuickItem* i = item(name);
        return i ? QRectF(i->mapToScene(QPointF(0, 0)), i->size()) : QRectF();
    };
    const auto alignment = [this](const QString& name) {
        QQuickItem* i = item(name);
        return i ? i->property("effectiveHorizontalAlignment").toInt() : -1;
    };

    click("rhythmModeTab0");
    ASSERT_TRUE(shown("rhythmScreenInput"));
    const QRectF icon = rect("rhythmAudioIcon");
    const QRectF texts = rect("rhythmAudioTexts");
    const QRectF audioSwitch = rect("rhythmAudioSwitch");
    ASSERT_FALSE(icon.isEmpty() || texts.isEmpty() || audioSwitch.isEmpty());
    EXPECT_LT(audioSwitch.right(), texts.left());
    EXPECT_LE(texts.right(), icon.left());
    EXPECT_EQ(alignment("rhythmTargetTitle"), int(Qt::AlignRight));
    EXPECT_EQ(alignment("rhythmStatusLine"), int(Qt::AlignRight));

    QQuickItem* card = item("rhythmModeCard");
    ASSERT_TRUE(card);
    // The card's light count lines up under its title on the right, clear of
    // the switch (it once stayed on the left, beside the switch).
    const QRectF cardTitle = rect("rhythmModeCardTitle");
    const QRectF count = rect("rhythmModeCardCount");
    ASSERT_FALSE(cardTitle.isEmpty() || count.isEmpty());
    EXPECT_NEAR(count.right(), cardTitle.right(), 0.5);
    EXPECT_EQ(alignment("rhythmModeCardCount"), int(Qt::AlignRight));
    EXPECT_EQ(alignment("rhythmModeCardTitle"), int(Qt::AlignRight));
    QTest::mouseClick(&view, Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, 30)).toPoint());
    settle();
    ASSERT_TRUE(shown("musicSyncDevicePickerPanel"));
    grab("device_picker_rtl");
    const QRectF panel = rect("musicSyncDevicePickerPanel");
    const QRectF title = rect("musicSyncDevicePickerTitle");
    const QRectF counter = rect("musicSyncDevicePickerCounter");
    ASSERT_FALSE(title.isEmpty() || counter.isEmpty());
    EXPECT_NEAR(title.right(), panel.right() - 20, 0.5);
    EXPECT_GT(title.left(), counter.right());
    EXPECT_EQ(alignment("musicSyncDevicePickerTitle"), int(Qt::AlignRight));
    const QRectF row = rect("musicSyncDevicePickerLayout");
    const QRectF label = rect("musicSyncDevicePickerLayoutLabel");
    EXPECT_NEAR(label.right(), row.right() - 16, 0.5);
    click("musicSyncDevicePickerHandle");
}

// The picker's tips (an offline light, a fourth light) stand at the top of
// the window in amber on dark brown, clear of the sheet, so a tap on "Save
// selection" while one shows saves (the tip once stood at the bottom over
// Save, and the tap only closed it).
TEST_F(RhythmPageTest, ThePickersTipStandsAboveTheSheetAndSaveStillSaves)
{
    // The shell's snackbar, above the page as the application's root has it:
    // over the whole window, the 56-point tab bar under the page included.
    engine().rootContext()->setContextProperty(QStringLiteral("appSnackbar"), &AppSnackbar::instance());
    QQmlComponent hostComponent(&engine(), QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/SnackbarHost.qml")));
    std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem*>(hostComponent.create()));
    ASSERT_TRUE(host) << hostComponent.errorString().toStdString();
    host->setParentItem(view.contentItem());
    host->setSize(QSizeF(view.width(), view.height() + 56));
    const auto rect = [this](const QString& name) {
        QQuickItem* i = item(name);
        return i ? QRectF(i->mapToScene(QPointF(0, 0)), i->size()) : QRectF();
    };
    const auto bar = [&] { return findItem(host.get(), QStringLiteral("snackbar")); };

    const QPointer<QQuickItem> card = item("rhythmModeCard");
    ASSERT_TRUE(card);
    QTest::mouseClick(&view, Qt::LeftButton, {}, card->mapToScene(QPointF(40, 30)).toPoint());
    settle();
    ASSERT_TRUE(shown("musicSyncDevicePickerPanel"));
    const QString kept = "rhythmDeviceCard_" + s.ids()[0];
    if (!item(kept)->property("selected").toBool())
        click(kept);
    const QString away = "rhythmDeviceCard_" + s.ids()[1];
    if (item(away)->property("selected").toBool())
        click(away);
    s.setReady(s.devices[1], false);
    settle();
    QSignalSpy tips(&AppSnackbar::instance(), &AppSnackbar::requested);
    click(away);
    ASSERT_EQ(tips.count(), 1);
    ASSERT_TRUE(bar() && bar()->isVisible());
    grab("device_picker_tip");
    const QRectF tip = QRectF(bar()->mapToScene(QPointF(0, 0)), bar()->size());
    EXPECT_NEAR(tip.top(), 16, 0.5);
    EXPECT_NEAR(tip.left(), 16, 0.5);
    EXPECT_LT(tip.bottom(), rect("musicSyncDevicePickerPanel").top()) << "the tip covers the sheet";
    EXPECT_EQ(QQmlProperty::read(bar(), "color").value<QColor>(), QColor("#2B2211"));
    EXPECT_EQ(QQmlProperty::read(findItem(bar(), "snackbarMessage"), "color").value<QColor>(), QColor("#FFD740"));

    ASSERT_TRUE(bar() && bar()->isVisible()) << "Save is tapped while the tip shows";
    click("musicSyncDevicePickerSave");
    EXPECT_FALSE(shown("musicSyncDevicePickerPanel"));
    EXPECT_TRUE(c.desktopDeviceIds().contains(s.ids()[0]));
    EXPECT_FALSE(c.desktopDeviceIds().contains(s.ids()[1]));
    s.setReady(s.devices[1], true);
}

// Lights whose names differ only at their end are told apart on the
// picker's cards: a name takes two lines, and a longer one is cut in the
// middle, keeping its end (every card once read "Simulated lig…").
TEST_F(RhythmPageTest, PickerCardsTellApartNamesThatDifferAtTheirEnd)
{
    const QStringList names{QStringLiteral("Simulated light 2"), QStringLiteral("Living room ceiling strip by the left window"),
                            QStringLiteral("Living room ceiling strip by the right window")};
    for (int i = 0; i < names.size(); ++i)
        s.devices[std::size_t(i)]->setName(names[i]);
    QQuickItem* card = item("rhythmModeCard");
    ASSERT_TRUE(card);
    QTest::mouseClick(&view, Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, 30)).toPoint());
    settle();
    ASSERT_TRUE(shown("musicSyncDevicePickerPanel"));
    grab("device_picker_names");
    QStringList shownNames;
    for (int i = 0; i < names.size(); ++i) {
        QQuickItem* name = findItem(item(QStringLiteral("rhythmDeviceCard_") + s.ids()[i]), QStringLiteral("rhythmDeviceCardName"));
        ASSERT_TRUE(name) << i;
        EXPECT_FALSE(name->property("truncated").toBool()) << names[i].toStdString();
        EXPECT_LE(name->property("lineCount").toInt(), 2) << names[i].toStdString();
        shownNames.append(name->property("text").toString());
    }
    EXPECT_EQ(shownNames[0], names[0]) << "a name that fits in two lines is whole";
    EXPECT_NE(shownNames[1], shownNames[2]);
    EXPECT_TRUE(shownNames[1].startsWith(QStringLiteral("Living"))) << shownNames[1].toStdString();
    EXPECT_TRUE(shownNames[1].endsWith(QStringLiteral("left window"))) << shownNames[1].toStdString();
    EXPECT_TRUE(shownNames[2].endsWith(QStringLiteral("right window"))) << shownNames[2].toStdString();
    EXPECT_TRUE(shownNames[1].contains(QChar(0x2026)));
    click("musicSyncDevicePickerHandle");
}

// The Rhythm card and the multi-light advice count lights in the form the
// number takes: Russian has three.
TEST_F(RhythmPageTest, TheCardAndTheAdviceCountLightsInTheirNumbersForm)
{
    const test::LocaleGuard restoreEnglish;
    Translator::instance().setLocale(LocaleId::fromName(u"ru_RU"));
    QQmlComponent cardComponent(&engine(), QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/RhythmModeControlCard.qml")));
    QQmlComponent bannerComponent(&engine(), QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/RhythmBleLimitBanner.qml")));
    std::unique_ptr<QObject> modeCard(cardComponent.create());
    std::unique_ptr<QObject> banner(bannerComponent.create());
    ASSERT_TRUE(modeCard) << cardComponent.errorString().toStdString();
    ASSERT_TRUE(banner) << bannerComponent.errorString().toStdString();
    struct Case { int count; const char* card; const char* advice; };
    for (const Case& c : {Case{1, "1 лампа", "(1 лампа)"}, Case{2, "2 лампы", "(2 лампы)"}, Case{5, "5 ламп", "(5 ламп)"}}) {
        modeCard->setProperty("deviceCount", c.count);
        banner->setProperty("lightCount", c.count);
        EXPECT_EQ(modeCard->findChild<QObject*>(QStringLiteral("rhythmModeCardCount"))->property("text").toString(),
                  QString::fromUtf8(c.card));
        bool found = false;
        for (QObject* text : banner->findChildren<QObject*>()) {
            if (text->property("text").toString().endsWith(QString::fromUtf8(c.advice)))
                found = true;
        }
        EXPECT_TRUE(found) << c.count;
    }
}

// After a restart the header counts the chosen lights (in the settings) as
// they load, link and answer their probe, whether the registry had loaded
// them before the page opened or not. It once read "0 lights", its switch
// off, for as long as no light changed its power: the stored choice was
// dropped when the registry was still empty, and the probe's answer made
// nothing count again.
TEST_F(RhythmPageTest, TheHeaderCountsTheChosenLightsThatLoadAndLinkAfterThePageOpened)
{
    const QStringList chosen = s.ids();
    for (const bool registryFirst : {true, false}) {
        SCOPED_TRACE(registryFirst ? "registry loaded before the page" : "registry loaded after the page");
        // A restart: a new page and new light objects, the settings kept.
        view.setSource({});
        settle();
        ServiceRegistry::instance().remove<DesktopRhythmSyncController>({}, true);
        s.controller->onClose();
        s.controller.reset();
        settle();
        DeviceManager::resetForTesting();
        settle();
        const auto loadRegistry = [this] {
            RhythmSession::run(DeviceManager::instance().initialize(
                std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(s.database))));
            for (BleDevice* device : DeviceManager::instance().devices())
                s.setReady(device, false);
            settle();
        };
        if (registryFirst)
            loadRegistry();
        DesktopRhythmSyncController& reopened = s.open(chosen);
        ServiceRegistry::instance().put<DesktopRhythmSyncController>(
            std::shared_ptr<DesktopRhythmSyncController>(&reopened, [](DesktopRhythmSyncController*) {}));
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/DesktopRhythmSyncPage.qml")));
        settle();
        ASSERT_EQ(view.status(), QQuickView::Ready);
        if (!registryFirst)
            loadRegistry();
        ASSERT_EQ(DeviceManager::instance().devices().size(), chosen.size());
        EXPECT_EQ(text("rhythmModeCardCount"), quorvel::trCount(QStringLiteral("device_count_lights"), 0));

        // Linked and on, then each light's probe answers.
        for (BleDevice* device : DeviceManager::instance().devices()) {
            device->setPowerOnOff(true);
            s.setReady(device, true);
        }
        settle();
        EXPECT_EQ(text("rhythmModeCardCount"), quorvel::trCount(QStringLiteral("device_count_lights"), 0))
            << "not known to take rhythm frames yet";
        for (BleDevice* device : DeviceManager::instance().devices())
            device->capabilities()->markPhoneMicrophoneRhythmSupported();
        settle();
        EXPECT_EQ(reopened.desktopDeviceIds(), chosen);
        EXPECT_EQ(text("rhythmModeCardCount"), quorvel::trCount(QStringLiteral("device_count_lights"), 3));
        EXPECT_TRUE(item("rhythmModeCardPower")->property("checked").toBool());
    }
}

// A palette tile shows every one of its colours, corner to corner (it once
// showed only the first and the last), and the chosen tile glows.
TEST_F(RhythmPageTest, PaletteTilesShowEveryColourAndTheChosenOneGlows)
{
    const QColor salmon(250, 128, 114), green(40, 200, 60), purple(128, 40, 160);
    auto saving = c.saveCreatedPalette(MusicPalette(QStringLiteral("custom_three"), QStringLiteral("three"),
                                                    {salmon, green, purple}, true));
    settle();
    c.selectPalette(QStringLiteral("preset_sunset"));
    ASSERT_TRUE(waitForRest(view)); // the selection's animation
    ASSERT_TRUE(shown("paletteTile_custom_three"));
    const auto mix = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    const auto near = [](const QColor& seen, const QColor& wanted) {
        return std::abs(seen.red() - wanted.red()) <= 8 && std::abs(seen.green() - wanted.green()) <= 8
            && std::abs(seen.blue() - wanted.blue()) <= 8;
    };
    QPointer<QQuickItem> tile = item("paletteTile_custom_three");
    ASSERT_TRUE(tile);
    // A point of the diagonal, `f` of the way from the top-left corner.
    const auto along = [&](QQuickItem* t, double f) {
        return t->mapToScene(QPointF(t->width() * f, t->height() * f)).toPoint();
    };
    QImage image = grab("palette_tiles");
    const struct {
        double f;
        QColor wanted;
    } points[] = {{0.2, mix(salmon, green, 0.4)}, {0.5, green}, {0.8, mix(green, purple, 0.6)}};
    for (const auto& p : points) {
        const QColor seen = image.pixelColor(along(tile, p.f));
        EXPECT_TRUE(near(seen, p.wanted)) << p.f << ": " << seen.name().toStdString() << " for "
                                          << p.wanted.name().toStdString();
    }

    // Just outside the tile, beside its middle: lighter once it is chosen.
    const auto outside = [&](QQuickItem* t) {
        return t->mapToScene(QPointF(t->width() / 2, -3)).toPoint();
    };
    const int before = image.pixelColor(outside(tile)).lightness();
    const int otherBefore = image.pixelColor(outside(item("paletteTile_preset_sunset"))).lightness();
    click("paletteTile_custom_three");
    EXPECT_EQ(c.selectedPaletteId(), QStringLiteral("custom_three"));
    ASSERT_TRUE(waitForRest(view));
    tile = item("paletteTile_custom_three");
    ASSERT_TRUE(tile);
    image = grab("palette_tile_chosen");
    EXPECT_GT(image.pixelColor(outside(tile)).lightness(), before + 10) << "the chosen tile glows";
    EXPECT_LT(image.pixelColor(outside(item("paletteTile_preset_sunset"))).lightness(), otherBefore - 10)
        << "the glow left the tile chosen before";
    EXPECT_TRUE(near(image.pixelColor(along(tile, 0.5)), green));
}

TEST_F(RhythmPageTest, AnEditedPresetIsSavedAsANewCustomPaletteAndChosen)
{
    const MusicPalette preset = MusicPalette::builtInPalettes().first();
    const qsizetype before = c.palettes().size();
    c.requestPaletteEditor(preset.id());
    settle();
    ASSERT_TRUE(shown("musicPaletteEditorPanel"));
    EXPECT_FALSE(shown("musicPaletteEditorDelete")) << "a preset is not deleted here";

    // Its last pin (drawn over the others) dragged to the wheel's centre, then saved.
    const QPointF from = centreOf("paletteEditorPin4");
    QTest::mousePress(&view, Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(&view, ((from + wheelCentre()) / 2).toPoint());
    QTest::mouseMove(&view, wheelCentre().toPoint());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, wheelCentre().toPoint());
    settle();
    click("musicPaletteEditorSave");
    EXPECT_FALSE(shown("musicPaletteEditorPanel"));

    ASSERT_EQ(c.palettes().size(), before + 1);
    const MusicPalette saved = c.palettes().last();
    EXPECT_EQ(saved.id(), QStringLiteral("custom_%1").arg(s.clock.wallClockMs()));
    EXPECT_EQ(saved.name(), QStringLiteral("Custom palette")) << "named in the user's language";
    EXPECT_TRUE(saved.isCustom());
    ASSERT_EQ(saved.colors().size(), preset.colors().size());
    EXPECT_NE(saved.colors()[4], preset.colors()[4]);
    EXPECT_EQ(saved.colors().mid(0, 4), preset.colors().mid(0, 4));
    EXPECT_EQ(c.selectedPaletteId(), saved.id());
    EXPECT_TRUE(shown("paletteTile_" + saved.id()));
    // The preset itself is as it was; the new palette is stored.
    EXPECT_EQ(c.palettes().first().id(), preset.id());
    EXPECT_EQ(c.palettes().first().colors(), preset.colors());
    const QList<MusicPalette> stored = MusicSyncStorageService::instance().getCustomPalettes();
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const MusicPalette& p) { return p.id() == saved.id(); }));
}

TEST_F(RhythmPageTest, APinDraggedOffTheWheelStaysOnTheRimTowardsThePointer)
{
    c.requestPaletteEditor(QString());
    settle();
    ASSERT_TRUE(shown("musicPaletteEditorPanel"));
    const QPointF centre = wheelCentre();
    QTest::mouseClick(&view, Qt::LeftButton, {}, (centre + QPointF(40, 0)).toPoint());
    QTest::mouseClick(&view, Qt::LeftButton, {}, (centre + QPointF(0, 40)).toPoint());
    settle();
    ASSERT_TRUE(item("paletteEditorPin1"));
    EXPECT_TRUE(item("paletteEditorPin1")->property("selected").toBool());
    const QColor before = item("paletteEditorPin0")->property("color").value<QColor>();

    // Dragged out beyond the rim, down and to the right, inside the window.
    const QPointF from = centreOf("paletteEditorPin0");
    const QPointF away = centre + QPointF(190, 95);
    QTest::mousePress(&view, Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(&view, (centre + QPointF(100, 20)).toPoint());
    QTest::mouseMove(&view, away.toPoint());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, away.toPoint());
    settle();
    const QPointF pin = pinPoint(0);
    EXPECT_NEAR(std::hypot(pin.x(), pin.y()), 1.0, 0.01);
    EXPECT_NEAR(pin.x(), 2 * pin.y(), 0.02) << "in the pointer's direction";
    EXPECT_GT(pin.x(), 0);
    EXPECT_TRUE(item("paletteEditorPin0")->property("selected").toBool());
    EXPECT_FALSE(item("paletteEditorPin1")->property("selected").toBool());
    EXPECT_NE(item("paletteEditorPin0")->property("color").value<QColor>(), before);
    // The other pin stayed where it was tapped.
    EXPECT_NEAR(pinPoint(1).x(), 0.0, 0.01);
    EXPECT_NEAR(pinPoint(1).y(), 40.0 / 155, 0.01);
}

TEST(RhythmViewStyle, ModeCardKeyColoursGlowAndLabel)
{
    const QColor a(255, 0, 0), b(0, 255, 0), c(0, 0, 255), d(255, 255, 0);
    EXPECT_EQ(RhythmViewStyle::keyColors({}),
              (QList<QColor>{QColor(0x38, 0xBD, 0xF8), OklabColor::lerpColor(QColor(0x38, 0xBD, 0xF8), QColor(0x0A, 0x65, 0xCC), 0.5),
                             QColor(0x0A, 0x65, 0xCC)}));
    EXPECT_EQ(RhythmViewStyle::keyColors({a}), (QList<QColor>{a, OklabColor::lerpColor(a, a, 0.5), a}));
    EXPECT_EQ(RhythmViewStyle::keyColors({a, c}), (QList<QColor>{a, OklabColor::lerpColor(a, c, 0.5), c}));
    EXPECT_EQ(RhythmViewStyle::keyColors({a, b, c}), (QList<QColor>{a, b, c}));
    EXPECT_EQ(RhythmViewStyle::keyColors({a, b, c, d}), (QList<QColor>{a, c, d}));

    struct GlowCase {
        bool on;
        double b;
        bool visible;
        double opacity;
        double blur;
    };
    for (const GlowCase& g : {GlowCase{false, 1.0, false, 0, 0}, GlowCase{true, 0.01, false, 0, 0},
                              GlowCase{true, 0.02, false, 0, 0}, GlowCase{true, 0.5, true, 0.2, 20},
                              GlowCase{true, 1.0, true, 0.4, 30}}) {
        const auto glow = RhythmViewStyle::cardGlow(g.on, g.b);
        EXPECT_EQ(glow.visible, g.visible) << g.b;
        EXPECT_DOUBLE_EQ(glow.opacity, g.opacity) << g.b;
        EXPECT_DOUBLE_EQ(glow.blur, g.blur) << g.b;
    }
    EXPECT_EQ(RhythmViewStyle::cardGradient({a}, false, 1.0), QList<QColor>{QColor(0x18, 0x19, 0x1D)});
    const auto dim = RhythmViewStyle::cardGradient({a, c}, true, 0.01);
    ASSERT_EQ(dim.size(), 9);
    EXPECT_LT(dim[0].lightnessF(), 0.05);
    EXPECT_EQ(RhythmViewStyle::brightnessLabel(0.555), "56%");
    EXPECT_EQ(RhythmViewStyle::brightnessLabel(0.1), "10%");
}

TEST(RhythmViewStyle, WavesBannerAndFocalPoint)
{
    struct WaveCase {
        int level;
        double amplitude;
        double cycles;
    };
    for (const WaveCase& w : {WaveCase{1, 2.0, 1.0}, WaveCase{2, 6.5, 1.0}, WaveCase{3, 11.0, 1.25}, WaveCase{4, 12.0, 2.2},
                              WaveCase{7, 12.0, 2.2}}) {
        EXPECT_DOUBLE_EQ(RhythmViewStyle::waveFor(w.level).amplitude, w.amplitude) << w.level;
        EXPECT_DOUBLE_EQ(RhythmViewStyle::waveFor(w.level).cycles, w.cycles) << w.level;
    }
    EXPECT_FALSE(RhythmViewStyle::showsBleLimitBanner(3));
    EXPECT_TRUE(RhythmViewStyle::showsBleLimitBanner(4));
    EXPECT_DOUBLE_EQ(RhythmViewStyle::focalY(12, 0), 0.18);
    EXPECT_DOUBLE_EQ(RhythmViewStyle::focalY(12, 820), 82.0 / 820);
    EXPECT_DOUBLE_EQ(RhythmViewStyle::focalY(12, 50), 0.85);
    EXPECT_EQ(RhythmViewStyle::fpsText(29.6), "30");
    EXPECT_EQ(RhythmViewStyle::audioPercent(0.456), 46);
}
