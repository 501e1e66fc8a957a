// The settings sheet and its pages offscreen, on simulated lights over the
// real light link: what the sheet shows per light, each edit reaching the
// light and reading back, a failed write put back with the error shown, and
// the power statistics chart with known, unknown and no days.
#include "firmware_updater_fixture.h"

#include "core/ble/device_power_stats.h"
#include "core/ble_protocol/protocol_settings.h"
#include "core/services/app_snackbar.h"
#include "features/firmware_update/views/firmware_update_qml.h"
#include "features/settings/device_power_stats_controller.h"
#include "features/settings/device_settings_binding.h"
#include "features/settings/device_settings_controller.h"
#include "features/settings/device_settings_qml.h"
#include "features/settings/power_stats_chart.h"
#include "features/settings/power_stats_format.h"
#include "features/settings/qr_code_item.h"
#include "features/settings/settings_routes.h"
#include "l10n/app_translations.h"
#include "l10n/l10n_qml.h"
#include "l10n/translator.h"
#include "route/app_navigator.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/widgets_qml.h"
#include "support/locale_guard.h"
#include "support/qt_printers.h"
#include "support/quick_test_support.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

namespace device_setting_pages_test {

namespace {

// Fixture for every test below: it builds on FirmwareUpdaterTest, which supplies the simulated
// light, the link, the database, the logs and the clock. It adds a route table, a navigator and
// one window in which each test loads a settings page by its file name.
class SettingPagesTest : public FirmwareUpdaterTest {
protected:
    // Runs once before any test. The QML types are registered here because a registration is
    // global to the process, and one engine is shared by every test so the pages are not compiled
    // again for each one.
    static void SetUpTestSuite()
    {
        L10nQml::registerQmlTypes();
        registerWidgetQmlTypes();
        registerFirmwareUpdateQmlTypes();
        registerDeviceSettingsQmlTypes();
        s_engine = new QQmlEngine;
        // Pages reach the theme and the snackbar by these context names. They are set here once
        // because both are process-wide instances.
        s_engine->rootContext()->setContextProperty(QStringLiteral("appTheme"), &AppTheme::themeData());
        s_engine->rootContext()->setContextProperty(QStringLiteral("appSnackbar"), &AppSnackbar::instance());
    }
    // The engine is deleted only after the last test, so anything that still holds it must be gone
    // by then.
    static void TearDownTestSuite()
    {
        delete s_engine;
    }

    // Each test starts in English, with English also as the fallback locale, so the expected
    // strings below can be written out literally.
    SettingPagesTest()
    {
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        translator.setLocale(LocaleId::fromName(u"en_US"));
        // The stack is seeded with "/" and "/home" so a settings route can return to "/home",
        // which the reset and family-switch tests wait for.
        QList<RoutePage> routes{{QStringLiteral("/"), {}, nullptr}, {QStringLiteral("/home"), {}, nullptr}};
        for (RoutePage route : SettingsRoutes::routes()) {
            route.page = QUrl(); // pages are loaded by the tests
            routes.append(route);
        }
        // The navigator starts with no observers and is shared through the service registry, so
        // the pages and controllers find the same instance that the tests inspect.
        navigator = std::make_shared<AppNavigator>(routes, std::vector<NavigatorObserver*>{});
        navigator->pushNamed(QStringLiteral("/"));
        navigator->pushNamed(QStringLiteral("/home"));
        ServiceRegistry::instance().put<AppNavigator>(navigator);
        // The update lookup always resolves to no model, so the sheet never shows an offer on its
        // own. The zigbee test sets one on the device directly instead.
        DeviceSettingsController::setOtaLookupForTesting(
            [](QString, bool) -> QCoro::Task<std::optional<OtaModelInfo>> { co_return std::nullopt; });
        // views is the directory that load() reads page files from, built in viewDir from the
        // settings, firmware and widget views.
        views = flatQmlViews(viewDir, {QUORVEL_SETTINGS_VIEWS, QUORVEL_FIRMWARE_VIEWS, QUORVEL_WIDGET_VIEWS});
    }

    // The order matters: the view is dropped and the event loop settled before the appNavigator
    // context property is cleared. That way no live page still binds to a navigator that is about
    // to go away with this fixture.
    ~SettingPagesTest() override
    {
        view.reset();
        settle();
        s_engine->rootContext()->setContextProperty(QStringLiteral("appNavigator"), static_cast<QObject*>(nullptr));
        // Unhooking the stub and putting English back keeps one test's lookup and language from
        // leaking into the next.
        DeviceSettingsController::setOtaLookupForTesting(nullptr);
        Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
    }

    // The light connected with its codes read; then its sheet's route.
    BleDevice* openSheetOf(int firmwareType, int deviceType = 1)
    {
        // The light's firmware and device types are fixed in its profile before it connects, so
        // what it reports from the start matches the test.
        device = connectLight([&](SimulatedLightProfile& profile) {
            profile.firmwareType = firmwareType;
            profile.deviceType = deviceType;
        });
        // The sheet is opened only after both codes have been read from the light. Otherwise the
        // pairing-code and serial rows could still be empty when a test looks at them.
        EXPECT_TRUE(drive([&] { return device->matterQrCode() && device->zigbeeSn(); }));
        // The route carries the device id, so whatever resolves the sheet's device finds this
        // light.
        EXPECT_TRUE(navigator->pushNamed(QString::fromLatin1(SettingsRoutes::kDeviceSetting),
                                         {{QStringLiteral("deviceId"), device->id()}}));
        settle();
        return device;
    }

    // Loads one page file into a fresh 420 by 780 window and returns its root item.
    QQuickItem* load(const char* file)
    {
        // The previous view is destroyed and the loop settled first, so two pages never run at
        // once against the same device.
        view.reset();
        settle();
        s_engine->rootContext()->setContextProperty(QStringLiteral("appNavigator"), navigator.get());
        view = std::make_unique<QQuickView>(s_engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(420, 780);
        view->setSource(QUrl::fromLocalFile(views + QLatin1Char('/') + QLatin1String(file)));
        // On a load error, the first QML error is printed with the failed expectation.
        EXPECT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->show();
        // The window must be exposed before clicks or grabs reach it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
        return view->rootObject();
    }

    // Looks up an item by its name anywhere under the window's content. It returns null when no
    // item has that name.
    QQuickItem* item(const QString& name) const
    {
        return findItem(view->contentItem(), name);
    }
    // True only for an item that exists and is visible. A missing item counts as not shown, so
    // "not shown" checks also pass for rows that were never created.
    bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // Returns an empty string when the item is missing, so a comparison fails with a readable
    // value instead of crashing.
    QString text(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // Clicks the middle of a named item, mapped to window coordinates, then settles. A failed
    // ASSERT here only leaves this helper, so the calling test goes on.
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        ASSERT_TRUE(target->isVisible()) << name.toStdString();
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        settle();
    }
    // Whether the page showed an error under its title; the link's own
    // notices about the light going away may come too, in any order.
    static bool showedError(const QSignalSpy& shown, const char* titleKey)
    {
        // Each recorded call is checked, because the link's own notices about a lost light can
        // come before or after the page's error.
        for (const QList<QVariant>& call : shown) {
            // Argument 0 of a snackbar request is compared with the translated title, so the match
            // holds in whatever locale is active.
            if (call.value(0).toString() == tr(QString::fromLatin1(titleKey)))
                return true;
        }
        return false;
    }

    // Each locale's picture in QUORVEL_GRAB_DIR, when set.
    void grab(const QString& name)
    {
        // Without the variable nothing is written, but the loop still switches through every
        // locale. This also checks that the page survives English, Chinese and right-to-left
        // Arabic.
        const QString dir = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        for (const char* locale : {"en_US", "zh_CN", "ar_AE"}) {
            Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(locale)));
            settle();
            if (!dir.isEmpty())
                view->grabWindow().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + QLatin1String(locale) + QStringLiteral(".png"));
        }
        // The page is left in English, which the assertions after a grab rely on.
        Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
        settle();
    }

    std::shared_ptr<AppNavigator> navigator;
    QTemporaryDir viewDir;
    QString views;
    // Shared by every test and owned by the suite: created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static inline QQmlEngine* s_engine = nullptr;
    std::unique_ptr<QQuickView> view;
    // Set by openSheetOf; owned elsewhere, so it is never deleted here.
    BleDevice* device = nullptr;
};

} // namespace

TEST_F(SettingPagesTest, TheSheetOfAMatterLightShowsItsVersionsPairingCodeAndQrOnly)
{
    openSheetOf(1);
    load("DeviceSettingPage.qml");
    // Info lines are indexed from 0 in this order. The hardware line's version is filled in at run
    // time.
    const QStringList lines{QStringLiteral("Model Number: 00S2"), QStringLiteral("Hardware Version: %1"),
                            QStringLiteral("Bootloader Version: 3"), QStringLiteral("Software Version: 90"),
                            QStringLiteral("Firmware Type: matter")};
    for (int i = 0; i < lines.size(); ++i) {
        // Only the hardware line carries "%1"; it is replaced with the version the device reports,
        // and every other line is compared as written.
        const QString expected = lines[i].contains(QLatin1String("%1"))
                                     ? lines[i].arg(device->deviceInfo()->hardwareVersion)
                                     : lines[i];
        EXPECT_EQ(text(QStringLiteral("infoLine:%1").arg(i)), expected);
    }
    const QString pairingCode = light->profile().matterPairingCode;
    const QString qrText = light->profile().matterQrCode;
    EXPECT_EQ(text(QStringLiteral("pairingCode")), pairingCode);
    auto* qr = qobject_cast<QrCodeItem*>(item(QStringLiteral("qrCode")));
    ASSERT_TRUE(qr);
    EXPECT_TRUE(qr->isVisible());
    // A version 1 QR code is 21 modules on a side, so anything smaller means no real code was
    // drawn.
    EXPECT_GE(qr->moduleCount(), 21) << "a version 1 code or larger";
    // A matter light shows its pairing code and QR, never the zigbee serial. The family row offers
    // the switch to zigbee.
    EXPECT_FALSE(shown(QStringLiteral("serialCode")));
    EXPECT_EQ(item(QStringLiteral("rowFamilySwitch"))->property("title").toString(),
              tr(QStringLiteral("switchToZigbeeFirmware")));
    EXPECT_FALSE(shown(QStringLiteral("rowSwitchType"))) << "the light has told no switch type";
    EXPECT_FALSE(shown(QStringLiteral("updateCard")));
    grab(QStringLiteral("settings_sheet_matter"));
    // The codes are for the user's eyes only.
    for (const QString& line : std::as_const(logs.lines)) {
        EXPECT_FALSE(line.contains(pairingCode)) << line.toStdString();
        EXPECT_FALSE(line.contains(qrText)) << line.toStdString();
    }
}

TEST_F(SettingPagesTest, TheSheetOfAZigbeeLightShowsItsSerialAndOffersMatter)
{
    openSheetOf(0);
    // A known switch type is what makes the switch type row appear. The matter test shows the row
    // hidden when none is known.
    device->setSwitchType(SwitchType::pushButton);
    load("DeviceSettingPage.qml");
    EXPECT_EQ(text(QStringLiteral("infoLine:4")), QStringLiteral("Firmware Type: zigbee"));
    EXPECT_EQ(text(QStringLiteral("serialCode")), light->profile().zigbeeSn);
    EXPECT_FALSE(shown(QStringLiteral("pairingCode")));
    EXPECT_FALSE(shown(QStringLiteral("qrCode")));
    EXPECT_TRUE(shown(QStringLiteral("rowSwitchType")));
    const auto familyRow = [&] { return item(QStringLiteral("rowFamilySwitch"))->property("title").toString(); };
    EXPECT_EQ(familyRow(), tr(QStringLiteral("switchToMatterFirmware")));
    // These two rows follow the light's reported capabilities, whatever they are, rather than
    // fixed values.
    EXPECT_EQ(shown(QStringLiteral("rowStripLength")), device->capabilities()->supportsLightStripLength());
    EXPECT_EQ(shown(QStringLiteral("rowPowerStats")), device->capabilities()->supportsPowerStats());

    FirmwareModel offer;
    offer.version = 95;
    offer.remarks = QStringLiteral("Smoother fades");
    // The update card appears only once an update model is set on the device, since the stubbed
    // lookup never offers one.
    device->setUpdateModel(FirmwareUpdateModel{offer, FirmwareType::zigbee});
    settle();
    EXPECT_TRUE(shown(QStringLiteral("updateCard")));
    grab(QStringLiteral("settings_sheet_zigbee"));

    // A boot image switches to matter too.
    device->setDeviceInfo(DeviceInfo{5, 4, 1, 90, 1, model, FirmwareType::boot});
    settle();
    EXPECT_EQ(familyRow(), tr(QStringLiteral("switchToMatterFirmware")));
}

TEST_F(SettingPagesTest, StripLengthAndNameEditsReachTheLight)
{
    openSheetOf(1);
    device->capabilities()->markLightStripLengthSupported();
    // A total length of 0 stands for a length not known yet. The row then shows its busy mark, and
    // a tap opens nothing.
    device->lightStripLength()->setTotalLength(0);
    load("DeviceSettingPage.qml");
    ASSERT_TRUE(shown(QStringLiteral("rowStripLength")));
    EXPECT_TRUE(shown(QStringLiteral("stripLengthBusy")));
    click(QStringLiteral("rowStripLength"));
    EXPECT_FALSE(shown(QStringLiteral("lengthSheet"))) << "an unknown length opens no editor";

    device->lightStripLength()->setTotalLength(8);
    settle();
    // Length 8 shows as 100.0 cm, and 20 as 250.0 cm below. Both fit 12.5 cm per unit, since 8 ×
    // 12.5 = 100 and 20 × 12.5 = 250.
    EXPECT_EQ(text(QStringLiteral("stripLengthText")), QStringLiteral("100.0 cm"));
    click(QStringLiteral("rowStripLength"));
    ASSERT_TRUE(drive([&] { return shown(QStringLiteral("lengthConfirm")); }));
    QPointer<QQuickItem> tumbler = item(QStringLiteral("lengthTumbler"));
    ASSERT_TRUE(tumbler);
    // The tumbler index is the length minus one: length 8 sits at index 7, and index 19 below
    // gives length 20. The 255 items would cover lengths 1 to 255.
    EXPECT_EQ(tumbler->property("currentIndex").toInt(), 7);
    EXPECT_EQ(tumbler->property("count").toInt(), 255);
    // Confirmed unturned: the same length goes to the light again.
    const int writes = framesOf(CommandType::lightStripTotalLength);
    click(QStringLiteral("lengthConfirm"));
    ASSERT_TRUE(drive([&] { return framesOf(CommandType::lightStripTotalLength) == writes + 1; }));
    EXPECT_EQ(light->state().stripLength, std::optional<int>(8));
    // Turned to its twentieth item: 250 cm.
    click(QStringLiteral("rowStripLength"));
    ASSERT_TRUE(drive([&] { return shown(QStringLiteral("lengthConfirm")); }));
    tumbler = item(QStringLiteral("lengthTumbler"));
    ASSERT_TRUE(tumbler);
    tumbler->setProperty("currentIndex", 19);
    click(QStringLiteral("lengthConfirm"));
    ASSERT_TRUE(drive([&] { return light->state().stripLength == std::optional<int>(20); }));
    EXPECT_EQ(text(QStringLiteral("stripLengthText")), QStringLiteral("250.0 cm"));

    // A light gone away: the length goes back and the error is shown.
    light->setReachable(false);
    settle();
    QSignalSpy shownErrors(&AppSnackbar::instance(), &AppSnackbar::requested);
    QObject* sheet = view->rootObject()->property("sheet").value<QObject*>();
    // setStripLength is called on the sheet object directly, since the tumbler is not needed to
    // start a write.
    QMetaObject::invokeMethod(sheet, "setStripLength", Q_ARG(int, 30));
    ASSERT_TRUE(drive([&] { return showedError(shownErrors, "lightStripLength"); }));
    // The shown length must go back to the last confirmed value, 20, not stay at the 30 that was
    // tried.
    EXPECT_EQ(device->lightStripLength()->totalLength(), 20);
    light->setReachable(true);

    // The name is kept exactly as typed, even empty.
    QQuickItem* scroller = item(QStringLiteral("settingScroller"));
    // Scrolling to contentHeight minus the view height puts the bottom of the list, where the name
    // row is, on screen for the click.
    scroller->setProperty("contentY", scroller->property("contentHeight").toDouble() - scroller->height());
    settle();
    click(QStringLiteral("rowName"));
    QQuickItem* field = item(QStringLiteral("renameField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), device->name());
    // The field is cleared on purpose: an empty name must be saved and shown as typed, not refused
    // or replaced.
    field->setProperty("text", QString());
    click(QStringLiteral("renameSave"));
    EXPECT_EQ(device->name(), QString());
    EXPECT_EQ(item(QStringLiteral("rowName"))->property("title").toString(), QString());
}

TEST_F(SettingPagesTest, ARenameRefusedByAFullDiskPutsTheNameBackAndSaysSo)
{
    openSheetOf(1);
    load("DeviceSettingPage.qml");
    const QString before = device->name();
    // The disk is full: the database cannot grow by one page, and a long name
    // needs new ones.
    {
        // The session is closed at the end of this block, before the page writes through the
        // database.
        AppDatabase::Session session = database->session();
        SqliteStatement count = session->prepare("PRAGMA page_count;");
        ASSERT_TRUE(count.step());
        // max_page_count is capped at the current page count, so SQLite refuses any write that
        // would add a page.
        session->exec("PRAGMA max_page_count = " + std::to_string(count.columnInt64(0)) + ";");
    }
    QQuickItem* scroller = item(QStringLiteral("settingScroller"));
    scroller->setProperty("contentY", scroller->property("contentHeight").toDouble() - scroller->height());
    settle();
    click(QStringLiteral("rowName"));
    QQuickItem* field = item(QStringLiteral("renameField"));
    ASSERT_TRUE(field);
    // A 20000-character name cannot fit in the pages already there, so the rename must fail with
    // the full-disk error.
    field->setProperty("text", QString(20000, QLatin1Char('n')));
    QSignalSpy shownErrors(&AppSnackbar::instance(), &AppSnackbar::requested);
    click(QStringLiteral("renameSave"));
    ASSERT_TRUE(drive([&] { return showedError(shownErrors, "modifierDeviceName"); }));
    // Argument 1 of the snackbar call carries the detail, which must include SQLite's own
    // "database or disk is full" text.
    EXPECT_TRUE(shownErrors.last().value(1).toString().contains(QStringLiteral("database or disk is full")))
        << shownErrors.last().value(1).toString().toStdString();
    // Both the device and the row title must still show the old name after the refusal.
    EXPECT_EQ(device->name(), before);
    EXPECT_EQ(item(QStringLiteral("rowName"))->property("title").toString(), before);
    EXPECT_TRUE(logs.contains(QStringLiteral("[DeviceSettingPage] write failed: ")));
}

TEST_F(SettingPagesTest, AResetConfirmedOnTheSheetForgetsTheLightAndReturnsHome)
{
    // The reset guard is read through ProtocolSettings, so reload() must follow every change to
    // the variable.
    qputenv("QUORVEL_RESET_GUARD", "0a0b0c0d");
    ProtocolSettings::reload();
    openSheetOf(1);
    load("DeviceSettingPage.qml");
    click(QStringLiteral("rowReset"));
    EXPECT_EQ(text(QStringLiteral("confirmMessage")), tr(QStringLiteral("confirmFactoryReset")));
    // Cancelling must close the dialog and send no reset frame.
    click(QStringLiteral("confirmCancel"));
    EXPECT_FALSE(shown(QStringLiteral("confirmAction")));
    EXPECT_EQ(framesOf(CommandType::resetDevice), 0);

    click(QStringLiteral("rowReset"));
    ASSERT_TRUE(drive([&] { return shown(QStringLiteral("confirmAction")); }));
    click(QStringLiteral("confirmAction"));
    // A confirmed reset ends on "/home", the route seeded under the sheet by the fixture.
    ASSERT_TRUE(drive([&] { return navigator->currentRoute() == QStringLiteral("/home"); }));
    // The guard is removed and reloaded again, so later tests run without it.
    qunsetenv("QUORVEL_RESET_GUARD");
    ProtocolSettings::reload();
    EXPECT_EQ(framesOf(CommandType::resetDevice), 1);
    // After the single reset frame, the device manager no longer knows the light.
    EXPECT_FALSE(DeviceManager::instance().hasDevice(light->id()));
}

// The family switch confirmed on the sheet: without a change-firmware guard
// nothing can be sent, so no switching dialog opens and the light stays
// paired with the error shown; with one, the dialog runs its 40 seconds and
// the light, restarted in the other family, is forgotten.
TEST_F(SettingPagesTest, AFamilySwitchForgetsTheLightOnlyWhenTheCommandWasSent)
{
    openSheetOf(1);
    QQuickItem* root = load("DeviceSettingPage.qml");
    // The update dialog is looked up once and held by a QPointer, so the later checks notice if
    // the page destroys it.
    const QPointer<QObject> dialog = root->findChild<QObject*>(QStringLiteral("firmwareUpdateDialog"));
    ASSERT_TRUE(dialog);
    // Opens the family row, waits for the confirm button and presses it; the message must be the
    // one for switching to zigbee.
    const auto confirmSwitch = [&] {
        click(QStringLiteral("rowFamilySwitch"));
        ASSERT_TRUE(drive([&] { return shown(QStringLiteral("confirmAction")); }));
        EXPECT_EQ(text(QStringLiteral("confirmMessage")), tr(QStringLiteral("confirmSwitchToZigbee")));
        click(QStringLiteral("confirmAction"));
    };

    QSignalSpy shownErrors(&AppSnackbar::instance(), &AppSnackbar::requested);
    confirmSwitch();
    EXPECT_TRUE(showedError(shownErrors, "switchToZigbeeFirmware"));
    // The missing guard is told in the user's words, with where to set it.
    ASSERT_FALSE(shownErrors.isEmpty());
    EXPECT_EQ(shownErrors.last().value(1).toString(),
              trParams(QStringLiteral("device_setting_guard_not_configured"),
                       {{QStringLiteral("path"), QChar(0x2066) + ProtocolSettings::filePath() + QChar(0x2069)}}));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->property("visible").toBool()) << "nothing was sent: nothing to wait for";
    // The condition is never true, so this drive always waits the full 45 seconds. That is longer
    // than the dialog's 40, proving it never opens on its own.
    ASSERT_TRUE(drive([&] { return false; }, 45s) == false);
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_EQ(framesOf(CommandType::changeFirmware), 0);
    EXPECT_TRUE(DeviceManager::instance().hasDevice(light->id())) << "the light stays paired";
    EXPECT_EQ(navigator->currentRoute(), QString::fromLatin1(SettingsRoutes::kDeviceSetting));

    // With the guard set and reloaded, the same confirmation now sends the command.
    qputenv("QUORVEL_CHANGE_FIRMWARE_GUARD", "01020304");
    ProtocolSettings::reload();
    confirmSwitch();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->property("visible").toBool());
    ASSERT_TRUE(drive([&] { return light->state().firmwareType == 0; })) << "restarted into zigbee";
    // The light has already restarted into zigbee, but the dialog stays open and the light stays
    // paired until the wait is over.
    EXPECT_TRUE(dialog->property("visible").toBool()) << "the dialog waits its 40 seconds";
    EXPECT_TRUE(DeviceManager::instance().hasDevice(light->id()));
    // The 45-second limit covers the 40-second wait before the sheet returns to "/home".
    ASSERT_TRUE(drive([&] { return navigator->currentRoute() == QStringLiteral("/home"); }, 45s));
    qunsetenv("QUORVEL_CHANGE_FIRMWARE_GUARD");
    ProtocolSettings::reload();
    EXPECT_EQ(framesOf(CommandType::changeFirmware), 1);
    EXPECT_FALSE(DeviceManager::instance().hasDevice(light->id()));
}

TEST_F(SettingPagesTest, FadeTimesChangeWithinOneByteAndAFailedWriteKeepsDone)
{
    // The guard restores the locale at the end, whether or not an assertion fails; the
    // right-to-left part below switches to Arabic.
    const test::LocaleGuard restoreEnglish;
    openSheetOf(1);
    // Both fade times start at 2 s, so each step below has a known value.
    ASSERT_TRUE(drive([&] { return device->turnOnFadeTime() == 2 && device->turnOffFadeTime() == 2; }));
    load("DeviceTimeAdjustPage.qml");
    // The page is pushed on the navigator as well, so pressing done pops back to the sheet's
    // route.
    navigator->pushPage(SettingsRoutes::view("DeviceTimeAdjustPage.qml"), {});
    EXPECT_FALSE(shown(QStringLiteral("fadeDone")));
    click(QStringLiteral("fadeOnPlus"));
    EXPECT_EQ(text(QStringLiteral("fadeOnValue")), tr(QStringLiteral("duration")) + QStringLiteral(" 3 s"));
    EXPECT_TRUE(shown(QStringLiteral("fadeDone")));
    click(QStringLiteral("fadeOnMinus"));
    // Done shows only while the edits differ from the light's values: 2 → 3 shows it, and 3 → 2
    // hides it again.
    EXPECT_FALSE(shown(QStringLiteral("fadeDone"))) << "back at the light's values";
    // Three steps down from 2 s reach 0 s: 2 → 1 → 0, and the third step stays at 0, the lower
    // bound.
    for (int i = 0; i < 3; ++i)
        click(QStringLiteral("fadeOffMinus"));
    EXPECT_EQ(text(QStringLiteral("fadeOffValue")), tr(QStringLiteral("duration")) + QStringLiteral(" 0 s"));
    QObject* adjust = view->rootObject()->property("adjust").value<QObject*>();
    // A single step of 400 from 3 s must stop at 255, the largest value one byte can carry.
    QMetaObject::invokeMethod(adjust, "step", Q_ARG(bool, true), Q_ARG(int, 400));
    EXPECT_EQ(adjust->property("open").toInt(), 255) << "one byte on the wire";

    click(QStringLiteral("fadeDone"));
    ASSERT_TRUE(drive([&] { return navigator->currentRoute() == QString::fromLatin1(SettingsRoutes::kDeviceSetting); }));
    // Both values, 255 for on and 0 for off, reach the light and read back into the device.
    EXPECT_EQ(light->state().turnOnFade, 255);
    EXPECT_EQ(light->state().turnOffFade, 0);
    EXPECT_EQ(device->turnOnFadeTime(), 255);

    // A light gone away: the time goes back, the error shows, "done" stays.
    load("DeviceTimeAdjustPage.qml");
    navigator->pushPage(SettingsRoutes::view("DeviceTimeAdjustPage.qml"), {});
    light->setReachable(false);
    settle();
    QSignalSpy shownErrors(&AppSnackbar::instance(), &AppSnackbar::requested);
    // One step down from 255 is attempted against the unreachable light.
    click(QStringLiteral("fadeOnMinus"));
    click(QStringLiteral("fadeDone"));
    ASSERT_TRUE(drive([&] { return showedError(shownErrors, "lightFadeTime"); }));
    EXPECT_EQ(device->turnOnFadeTime(), 255);
    // After the failed write, the page keeps done visible and stays on its own route, so the user
    // can try again.
    EXPECT_TRUE(shown(QStringLiteral("fadeDone")));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("DeviceTimeAdjustPage.qml"));
    light->setReachable(true);

    // Right to left, each row's label starts on the right over its box (it
    // once stayed on the left).
    Translator::instance().setLocale(LocaleId::fromName(u"ar_AE"));
    settle();
    for (const char* row : {"fadeOn", "fadeOff"}) {
        QQuickItem* label = item(QString::fromLatin1(row) + QStringLiteral("Label"));
        QQuickItem* value = item(QString::fromLatin1(row) + QStringLiteral("Value"));
        ASSERT_TRUE(label && value) << row;
        QQuickItem* box = value->parentItem();
        // In right-to-left layout, each label's right edge must line up with its box's right edge
        // to within half a pixel.
        EXPECT_NEAR(label->mapToScene(QPointF(label->width(), 0)).x(), box->mapToScene(QPointF(box->width(), 0)).x(), 0.5)
            << row;
        EXPECT_EQ(label->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight)) << row;
    }
    Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
    settle();
    grab(QStringLiteral("fade_time_page"));
}

TEST_F(SettingPagesTest, TheSwitchTypeIsSentOnlyWhenAnotherIsChosen)
{
    // Device type 4 is passed for this light instead of the default 1.
    openSheetOf(1, 4);
    device->setSwitchType(SwitchType::rockerSwitch);
    load("DeviceSwitchTypePage.qml");
    navigator->pushPage(SettingsRoutes::view("DeviceSwitchTypePage.qml"), {});
    // Options are indexed from 0: rocker switch is option 0 and push button is option 1, which the
    // light stores as 1.
    EXPECT_TRUE(shown(QStringLiteral("switchCheck:0")));
    EXPECT_FALSE(shown(QStringLiteral("switchCheck:1")));
    EXPECT_FALSE(shown(QStringLiteral("switchDone")));
    click(QStringLiteral("switchOption:1"));
    EXPECT_TRUE(shown(QStringLiteral("switchCheck:1")));
    EXPECT_TRUE(shown(QStringLiteral("switchDone")));
    click(QStringLiteral("switchOption:0"));
    // Choosing the light's current type again hides done, so nothing is sent.
    EXPECT_FALSE(shown(QStringLiteral("switchDone")));
    click(QStringLiteral("switchOption:1"));
    grab(QStringLiteral("switch_type_page"));
    click(QStringLiteral("switchDone"));
    EXPECT_EQ(navigator->currentRoute(), QString::fromLatin1(SettingsRoutes::kDeviceSetting));
    ASSERT_TRUE(drive([&] { return light->state().switchType == 1; }));
    EXPECT_EQ(device->switchType(), std::optional<SwitchType>(SwitchType::pushButton));
}

// ---- power statistics ----

namespace {

// Builds one value per day, each -1.0 (unknown) except the days given. For example, days({{2,
// 1.2}}) sets only day 2 to 1.2.
QList<double> days(std::initializer_list<std::pair<int, double>> known)
{
    QList<double> values(DevicePowerStats::kDays, -1.0);
    for (const auto& [day, value] : known)
        values[day] = value;
    return values;
}

} // namespace

TEST_F(SettingPagesTest, TheChartShowsKnownDaysUnknownDaysAndNone)
{
    openSheetOf(1);
    // Raw daily values cycle 1000 … 10000 over each ten days. The expected figures read a raw unit
    // as 0.0001, so day 0 is 0.1 kWh and day 9 is 1.0 kWh.
    for (int day = 0; day < SimulatedLight::kEnergyDays; ++day)
        light->mutableState().dailyEnergyRaw[std::size_t(day)] = std::uint32_t(1000 * (day % 10 + 1));
    // By the same scale, 123456 shows as 12.35, 52500 as 5.25, and 4321 as 0.432 kWh for today.
    light->mutableState().totalEnergyRaw = 123456;
    light->mutableState().currentPowerRaw = 52500;
    light->mutableState().todayEnergyRaw = 4321;
    // The binding scope supplies the controller's dependencies, which then puts the controller in
    // the service registry for the find below.
    navigator->pushPage(SettingsRoutes::view("DevicePowerStatsPage.qml"), {},
                        [](RouteBindingScope& scope) { DevicePowerStatsBinding::dependencies(scope); });
    auto stats = ServiceRegistry::instance().find<DevicePowerStatsController>();
    ASSERT_TRUE(stats);
    load("DevicePowerStatsPage.qml");
    const QPointer<PowerStatsChart> chart = view->rootObject()->property("chart").value<PowerStatsChart*>();
    ASSERT_TRUE(chart);
    ASSERT_TRUE(drive([&] { return !stats->isLoading(); }));
    EXPECT_FALSE(shown(QStringLiteral("statsLoading")));
    // Days 1-7: 0.2 .. 0.8 kWh, days 8-14: 0.9, 1.0, 0.1 .. 0.5.
    EXPECT_EQ(text(QStringLiteral("averageValue")), QStringLiteral("0.500 kWh"));
    EXPECT_EQ(text(QStringLiteral("todayValue")), QStringLiteral("0.432 kWh"));
    EXPECT_TRUE(shown(QStringLiteral("trendBadge")));
    EXPECT_EQ(chart->trend(), 1);
    EXPECT_EQ(text(QStringLiteral("currentPowerValue")), QStringLiteral("5.25"));
    EXPECT_EQ(text(QStringLiteral("totalEnergyValue")), QStringLiteral("12.35"));
    // The largest day is 1.0 kWh, and the axis tops out at 1.2 in steps of 0.3.
    EXPECT_EQ(chart->scale().ticks, (QList<double>{0, 0.3, 0.6, 0.9, 1.2}));
    EXPECT_TRUE(shown(QStringLiteral("tick:0.9")));
    EXPECT_TRUE(shown(QStringLiteral("averageBadge")));
    // Bar height is value / 1.2 × 115, so day 9 at 1.0 kWh stands about 95.8 px and day 0 at 0.1
    // kWh about 9.6 px.
    EXPECT_DOUBLE_EQ(item(QStringLiteral("bar:9"))->height(), 1.0 / 1.2 * 115);
    EXPECT_DOUBLE_EQ(item(QStringLiteral("bar:0"))->height(), 0.1 / 1.2 * 115);
    QQuickItem* scroller = item(QStringLiteral("barScroller"));
    // Scrolled fully to the end: contentX equals contentWidth minus the view width, and is above
    // 0.
    ASSERT_TRUE(drive([&] {
        return scroller->property("contentX").toDouble() > 0
            && qFuzzyCompare(scroller->property("contentX").toDouble(),
                             scroller->property("contentWidth").toDouble() - scroller->width());
    })) << "today is in view";

    // Tapping a bar selects its day; the bar labelled "today" selects day 0.
    click(QStringLiteral("slot:3"));
    EXPECT_EQ(stats->selectedDay(), 3);
    // Day 3's raw value is 4000, shown as 0.400 kWh.
    EXPECT_EQ(text(QStringLiteral("tooltipValue")), QStringLiteral("Device Energy: 0.400 kWh"));
    EXPECT_EQ(text(QStringLiteral("barLabel:0")), tr(QStringLiteral("today")));
    click(QStringLiteral("slot:0"));
    EXPECT_EQ(stats->selectedDay(), 0);
    // The tooltip's date for day 0 comes from the fixture's clock, not the system time.
    EXPECT_EQ(text(QStringLiteral("tooltipDate")), PowerStatsFormat::formatFullDate(clock.now()));
    grab(QStringLiteral("power_stats_known"));

    // Unknown days: grey 3-high stubs, no average, no trend.
    device->powerStats()->setTodayEnergyKwh(-1);
    device->powerStats()->setDailyEnergyKwh(days({{0, 0.4}, {2, 1.2}, {9, 0.3}}));
    settle();
    ASSERT_TRUE(chart);
    EXPECT_EQ(text(QStringLiteral("averageValue")), QStringLiteral("-- kWh"));
    EXPECT_EQ(text(QStringLiteral("todayValue")), QStringLiteral("0.400 kWh")) << "day 0 stands in for today";
    EXPECT_FALSE(shown(QStringLiteral("trendBadge")));
    EXPECT_FALSE(shown(QStringLiteral("averageBadge")));
    EXPECT_DOUBLE_EQ(item(QStringLiteral("bar:5"))->height(), 3.0);
    // Chart rows run oldest first: day d is row 29 - d, so day 5 is row 24. An unknown day uses
    // the empty fill and a 3 px stub.
    EXPECT_EQ(chart->data(chart->index(29 - 5), PowerStatsChart::FillRole).toInt(), int(PowerStatsChart::EmptyFill));
    grab(QStringLiteral("power_stats_unknown_days"));

    // No day at all: the fallback axis.
    device->powerStats()->setDailyEnergyKwh(days({}));
    settle();
    EXPECT_EQ(chart->scale(), DynamicYAxisScale{});
    EXPECT_TRUE(shown(QStringLiteral("tick:0.05")));
    EXPECT_EQ(text(QStringLiteral("todayValue")), QStringLiteral("-- kWh"));
    grab(QStringLiteral("power_stats_none"));

    // Clearing, once confirmed: the light's records go, the chart reads them
    // again and today is selected.
    click(QStringLiteral("slot:4"));
    click(QStringLiteral("clearButton"));
    ASSERT_TRUE(drive([&] { return shown(QStringLiteral("clearConfirmAction")); }));
    click(QStringLiteral("clearConfirmAction"));
    // The wait ends only when the single clear frame has gone out and the data have been read
    // again.
    ASSERT_TRUE(drive([&] { return framesOf(CommandType::clearEnergyData) == 1 && !stats->isLoading(); }));
    EXPECT_EQ(light->state().totalEnergyRaw, 0u);
    EXPECT_EQ(stats->selectedDay(), 0);
    EXPECT_DOUBLE_EQ(device->powerStats()->totalEnergyKwh(), 0.0);
    EXPECT_EQ(text(QStringLiteral("totalEnergyValue")), QStringLiteral("0.0000"));
    // The controller is released before popping, so the page's controller is not kept alive past
    // its route.
    stats.reset();
    navigator->pop();
    settle();
}

// German figures on the pages that show the light's power and strip length
// take German decimals, as the energy figures beside them do.
TEST_F(SettingPagesTest, PowerAndStripLengthFiguresTakeTheLanguagesDecimals)
{
    const test::LocaleGuard restoreEnglish;
    // German is set before the light connects, so the first figures are already drawn in German.
    Translator::instance().setLocale(LocaleId::fromName(u"de_DE"));
    openSheetOf(1);
    light->mutableState().currentPowerRaw = 66100;
    light->mutableState().totalEnergyRaw = 123456;
    navigator->pushPage(SettingsRoutes::view("DevicePowerStatsPage.qml"), {},
                        [](RouteBindingScope& scope) { DevicePowerStatsBinding::dependencies(scope); });
    auto stats = ServiceRegistry::instance().find<DevicePowerStatsController>();
    ASSERT_TRUE(stats);
    load("DevicePowerStatsPage.qml");
    ASSERT_TRUE(drive([&] { return !stats->isLoading(); }));
    // 66100 shows as 6,61 and 123456 as 12,35: the same scale as the chart test, with a comma as
    // the decimal mark.
    EXPECT_EQ(text(QStringLiteral("currentPowerValue")), QStringLiteral("6,61"));
    EXPECT_EQ(text(QStringLiteral("totalEnergyValue")), QStringLiteral("12,35"));
    stats.reset();
    navigator->pop();
    settle();

    device->capabilities()->markLightStripLengthSupported();
    // Length 60 is 60 × 12.5 = 750 cm.
    device->lightStripLength()->setTotalLength(60);
    load("DeviceSettingPage.qml");
    EXPECT_EQ(text(QStringLiteral("stripLengthText")), QStringLiteral("750,0 cm"));
    click(QStringLiteral("rowStripLength"));
    ASSERT_TRUE(drive([&] { return shown(QStringLiteral("lengthConfirm")); }));
    QPointer<QQuickItem> tumbler = item(QStringLiteral("lengthTumbler"));
    ASSERT_TRUE(tumbler);
    // The tumbler creates its current item later, so the test waits for it before reading its
    // text.
    ASSERT_TRUE(drive([&] { return tumbler->property("currentItem").value<QQuickItem*>() != nullptr; }));
    EXPECT_EQ(tumbler->property("currentItem").value<QQuickItem*>()->property("text").toString(),
              QStringLiteral("750,0 cm"));
    // A change of language writes the figures again.
    Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
    settle();
    EXPECT_EQ(text(QStringLiteral("stripLengthText")), QStringLiteral("750.0 cm"));
    EXPECT_EQ(tumbler->property("currentItem").value<QQuickItem*>()->property("text").toString(),
              QStringLiteral("750.0 cm"));
}

} // namespace device_setting_pages_test
