// The program pages in the application's real shell, offscreen, reached the
// way a user reaches them: the Program tab, its cards, the add button, the
// two pickers, the editor with its sheets. Set QUORVEL_PROGRAM_GRABS to a
// folder to keep a picture of every screen.
#include "program_test_support.h"

#include "app_library.h"
#include "features/program/program_routes.h"
#include "features/program/program_tab_controller.h"
#include "main/app_route_table.h"
#include "main/qml_registration.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "route/route_visibility_observer.h"
#include "support/eventually.h"
#include "support/locale_guard.h"
#include "support/quick_test_support.h"
#include "support/route_host_support.h"

#include <QPointer>
#include <QDeadlineTimer>
#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <cstring>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace program_page_test {

namespace {

std::array<std::uint8_t, 10> wire(int slot, int hour, bool sleep, bool enabled)
{
    ProgramScheduleData data;
    data.slotIndex = slot;
    data.timestamp = QDateTime(QDate(2026, 1, 6), QTime(hour, 0)).toSecsSinceEpoch();
    data.wakeOrSleep = sleep ? WakeOrSleep::sleep : WakeOrSleep::wake;
    data.style = sleep ? TimerStyle::sunset : TimerStyle::sunrise;
    data.enabled = enabled;
    std::array<std::uint8_t, 10> bytes{};
    const std::vector<int> values = data.toPacketValue();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(values[i]);
    return bytes;
}

class ProgramPageTest : public ProgramFixture {
protected:
    ProgramPageTest()
    {
        registerQmlTypes();
        ServiceRegistry::instance().put<RouteVisibilityObserver>(observer, {}, true);
        ServiceRegistry::instance().put<AppNavigator>(navigator, {}, true);
        installShellContext(*view.engine(), navigator.get());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(420, 780);
        view.setSource(mainQmlUrl());
        view.show();
    }

    ~ProgramPageTest() override
    {
        while (navigator->pop()) {
        }
        runFor(1s);
    }

    QQuickItem* item(const QString& name) const { return findItem(view.rootObject(), name); }
    QQuickItem* topHost() const { return topRouteHost(view.rootObject(), *navigator); }
    // An item of that name on the top route's page.
    QQuickItem* onTop(const QString& name) const { return findItem(topHost(), name); }

    // Until every page has come to rest: page transitions run on the
    // animation driver, not on the manual clock, and a page still sliding
    // out would take a tap meant for the one below.
    void waitForTopPage() { ASSERT_EVENTUALLY(routesAtRest(view.rootObject(), *navigator), 5000); }

    // Until the sheet of that name has risen into place.
    void waitForSheet(const QString& name)
    {
        QQuickItem* sheet = onTop(name);
        ASSERT_TRUE(sheet);
        QQuickItem* panel = findItem(sheet, QStringLiteral("programSheetPanel"));
        ASSERT_TRUE(panel);
        ASSERT_EVENTUALLY(qFuzzyCompare(panel->y() + 1, sheet->height() - sheet->property("sheetHeight").toReal() + 1), 5000);
    }

    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
        runFor(600ms);
        waitForTopPage();
    }

    QString text(QQuickItem* target) const { return target ? target->property("text").toString() : QString(); }

    void grab(const QString& name)
    {
        runFor(600ms);
        waitForTopPage();
        const QString folder = qEnvironmentVariable("QUORVEL_PROGRAM_GRABS");
        const QImage image = view.grabWindow();
        EXPECT_FALSE(image.isNull());
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }

    std::shared_ptr<RouteVisibilityObserver> observer = std::make_shared<RouteVisibilityObserver>();
    std::shared_ptr<AppNavigator> navigator = std::make_shared<AppNavigator>(AppRouteTable::routes(), std::vector<NavigatorObserver*>{observer.get()});
    QQuickView view;
};

} // namespace

TEST_F(ProgramPageTest, FromTheProgramTabThroughThePickersAndTheEditor)
{
    const test::LocaleGuard restoreEnglish;
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    runFor(500ms);

    // The empty tab.
    click(item("tabItem1"));
    ASSERT_TRUE(item("programTabPage")) << "the Program tab shows its page";
    EXPECT_TRUE(item("programEmptyState")->isVisible());
    EXPECT_EQ(text(item("programEmptyTitle")), QStringLiteral("No programs yet"));
    EXPECT_EQ(text(item("programTitle")), QStringLiteral("Programs"));
    grab("empty_tab");

    // A full light, a light that is away with cached programs, and a free one.
    SimulatedLight* away = addConnectedLight(2);
    away->mutableState().timerSlots[6] = wire(6, 22, true, true);
    away->mutableState().timerSlots[2] = wire(2, 7, false, false);
    SimulatedLight* full = addConnectedLight(1);
    for (int slot = 0; slot < 9; ++slot)
        full->mutableState().timerSlots[std::size_t(slot)] = wire(slot, 6 + slot, slot % 2, slot != 4);
    SimulatedLight* free = addConnectedLight(3);
    // A second tap on the selected tab queries the lights again.
    click(item("tabItem1"));
    runFor(2s);
    away->setReachable(false);
    away->dropConnection();
    runFor(1s);
    ASSERT_FALSE(canControl(away->id()));

    EXPECT_FALSE(item("programEmptyState")->isVisible());
    QQuickItem* awayGroup = item(QStringLiteral("programGroup:") + away->id());
    ASSERT_TRUE(awayGroup);
    EXPECT_EQ(text(findItem(awayGroup, "programGroupStatus")), QStringLiteral("Offline"));
    // Slot 2 before slot 6, and dimmed.
    QQuickItem* awayCard = item(QStringLiteral("programCard:%1:2").arg(away->id()));
    ASSERT_TRUE(awayCard);
    EXPECT_EQ(text(findItem(awayCard, "programCardTime")), QStringLiteral("7:00 AM"));
    ASSERT_FALSE(awayCard->childItems().isEmpty());
    EXPECT_LT(awayCard->childItems().first()->opacity(), 1.0);
    EXPECT_LT(awayCard->y(), item(QStringLiteral("programCard:%1:6").arg(away->id()))->y() + 1);
    EXPECT_FALSE(findItem(item(QStringLiteral("programGroup:") + full->id()), "programGroupStatus")->isVisible());
    EXPECT_FALSE(item(QStringLiteral("programGroup:") + free->id())) << "a light without programs has no group";
    grab("two_lights_one_away");

    // A tap on an unreachable light's card opens nothing.
    click(awayCard);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));

    // An existing program opens the editor with its values.
    click(item(QStringLiteral("programCard:%1:1").arg(full->id())));
    ASSERT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kEditor));
    EXPECT_EQ(text(onTop("programSaveLabel")), QStringLiteral("Done"));
    EXPECT_EQ(text(onTop("programHeroTime")), QStringLiteral("7:00 AM"));
    EXPECT_TRUE(onTop("programDeleteButton")->isVisible());
    grab("editor_editing");
    // The delete dialog, cancelled, deletes nothing.
    click(onTop("programDeleteButton"));
    EXPECT_TRUE(onTop("programDeleteDialog")->isVisible());
    grab("editor_delete_dialog");
    click(onTop("programDeleteCancel"));
    ASSERT_EVENTUALLY(!onTop("programDeleteDialog")->isVisible(), 5000);
    EXPECT_EQ(device(full->id())->timerWakeSleepSlots().size(), 9);
    navigator->pop();
    runFor(600ms);
    waitForTopPage();

    // New program: the add button, the kinds, the lights.
    click(item("programAddButton"));
    ASSERT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kFunctionPicker));
    ASSERT_TRUE(onTop("programFunctionCard:wakeUp"));
    EXPECT_TRUE(onTop("programFunctionCard:goToSleep"));
    EXPECT_FALSE(onTop("programFunctionCard:timer"));
    grab("function_picker");
    {
        // The cards' pictures are rounded: a card's own corner shows the page.
        QQuickItem* card = onTop("programFunctionCard:wakeUp");
        const QPoint corner = card->mapToScene(QPointF(2, card->height() - 2)).toPoint();
        EXPECT_EQ(view.grabWindow().pixelColor(corner), QColor(0x25, 0x26, 0x28));
    }
    click(onTop("programFunctionCard:goToSleep"));
    ASSERT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kDevicePicker));
    EXPECT_EQ(text(findItem(onTop(QStringLiteral("programDeviceRow:") + full->id()), "programDeviceStatus")),
              QStringLiteral("The light's program memory is full"));
    EXPECT_EQ(text(findItem(onTop(QStringLiteral("programDeviceRow:") + away->id()), "programDeviceStatus")),
              QStringLiteral("Offline"));
    grab("device_picker_full_light");
    click(onTop(QStringLiteral("programDeviceRow:") + full->id()));
    click(onTop(QStringLiteral("programDeviceRow:") + away->id()));
    EXPECT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kDevicePicker));
    click(onTop(QStringLiteral("programDeviceRow:") + free->id()));
    ASSERT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kEditor));
    EXPECT_EQ(text(onTop("programSaveLabel")), QStringLiteral("Save Program"));
    EXPECT_FALSE(onTop("programDeleteButton")->isVisible());
    grab("editor_creating");

    // The time sheet closed without "done" keeps the time.
    const QString before = text(onTop("programHeroTime"));
    click(onTop("programStartsTile"));
    waitForSheet(QStringLiteral("programTimeSheet"));
    grab("editor_time_sheet");
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, 100));
    runFor(600ms);
    ASSERT_EVENTUALLY(!onTop("programTimeSheet")->isVisible(), 5000);
    EXPECT_EQ(text(onTop("programHeroTime")), before);
    click(onTop("programStyleTile"));
    waitForSheet(QStringLiteral("programStyleSheet"));
    grab("editor_style_sheet");
    QQuickItem* dim = onTop(QStringLiteral("programStyleOption:%1").arg(int(TimerStyle::transitionToDim)));
    ASSERT_TRUE(dim);
    click(dim);
    EXPECT_EQ(text(findItem(onTop("programStyleTile"), "programTileValue")), QStringLiteral("Dim"));
    ASSERT_EVENTUALLY(!onTop("programStyleSheet")->isVisible(), 5000);

    click(onTop("programSaveButton"));
    runFor(1s);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
    EXPECT_EQ(free->state().timerSlots[0].has_value(), true);
    ASSERT_TRUE(item(QStringLiteral("programCard:%1:0").arg(free->id())));

    // The same screens in Chinese and in Arabic (right to left).
    for (const char* locale : {"zh_CN", "ar_AE"}) {
        Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(locale)));
        runFor(300ms);
        EXPECT_NE(text(item("programTitle")), QStringLiteral("Programs")) << locale;
        grab(QStringLiteral("tab_") + QString::fromLatin1(locale));
        click(item(QStringLiteral("programCard:%1:3").arg(full->id())));
        grab(QStringLiteral("editor_") + QString::fromLatin1(locale));
        navigator->pop();
        runFor(600ms);
        waitForTopPage();
        // A light's name starts on the reading side, whatever its script
        // (a Latin name once stayed on the left in Arabic).
        click(item("programAddButton"));
        click(onTop("programFunctionCard:wakeUp"));
        QQuickItem* name = findItem(onTop(QStringLiteral("programDeviceRow:") + free->id()), "programDeviceName");
        ASSERT_TRUE(name) << locale;
        EXPECT_EQ(name->property("effectiveHorizontalAlignment").toInt(),
                  int(std::strcmp(locale, "ar_AE") == 0 ? Qt::AlignRight : Qt::AlignLeft))
            << locale;
        grab(QStringLiteral("device_picker_") + QString::fromLatin1(locale));
        navigator->pop();
        runFor(600ms);
        navigator->pop();
        runFor(600ms);
        waitForTopPage();
    }
}

// A double click on each step of a new program (Create Program, Wake Up, a
// light) opens each page once: the second click lands on the step again
// while its page slides in over it (six pages were once pushed).
TEST_F(ProgramPageTest, ADoubleClickOnEachStepOpensItsPageOnce)
{
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    SimulatedLight* light = addConnectedLight(3);
    click(item("tabItem1"));
    ASSERT_TRUE(item("programCreateButton") && item("programCreateButton")->isVisible());
    // Slow slides: the second click surely lands while the page comes in.
    QQuickItem* routes = item("routeStack");
    ASSERT_TRUE(routes);
    routes->setProperty("transitionDuration", 3000);

    const auto doubleClick = [this](QQuickItem* target) {
        ASSERT_TRUE(target);
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(&view, Qt::LeftButton, {}, at);
        QTest::mouseClick(&view, Qt::LeftButton, {}, at, 80);
        waitForTopPage();
    };
    const auto stack = [this] {
        QStringList names;
        for (const AppRoute& route : navigator->stack())
            names << route.name;
        return names;
    };
    ASSERT_NO_FATAL_FAILURE(doubleClick(item("programCreateButton")));
    EXPECT_EQ(stack(), (QStringList{"/", ProgramRoutes::kFunctionPicker}));
    ASSERT_NO_FATAL_FAILURE(doubleClick(onTop("programFunctionCard:wakeUp")));
    EXPECT_EQ(stack(), (QStringList{"/", ProgramRoutes::kFunctionPicker, ProgramRoutes::kDevicePicker}));
    ASSERT_NO_FATAL_FAILURE(doubleClick(onTop(QStringLiteral("programDeviceRow:") + light->id())));
    EXPECT_EQ(stack(), (QStringList{"/", ProgramRoutes::kFunctionPicker, ProgramRoutes::kDevicePicker,
                                    ProgramRoutes::kEditor}));
    routes->setProperty("transitionDuration", 250);
}

// Escape closes each of the editor's sheets as a tap beside it does, leaving
// the value as it was; the editor itself stays.
TEST_F(ProgramPageTest, EscapeClosesTheEditorsSheets)
{
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    SimulatedLight* light = addConnectedLight(3);
    click(item("tabItem1"));
    click(item("programCreateButton"));
    click(onTop("programFunctionCard:wakeUp"));
    click(onTop(QStringLiteral("programDeviceRow:") + light->id()));
    ASSERT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kEditor));
    const struct {
        const char* tile;
        const char* sheet;
    } sheets[] = {
        {"programStartsTile", "programTimeSheet"},
        {"programDurationTile", "programDurationSheet"},
        {"programStyleTile", "programStyleSheet"},
    };
    for (const auto& each : sheets) {
        const QString value = text(findItem(onTop(QString::fromLatin1(each.tile)), "programTileValue"));
        click(onTop(QString::fromLatin1(each.tile)));
        ASSERT_NO_FATAL_FAILURE(waitForSheet(QString::fromLatin1(each.sheet))) << each.sheet;
        QTest::keyClick(&view, Qt::Key_Escape);
        ASSERT_EVENTUALLY(!onTop(QString::fromLatin1(each.sheet))->isVisible(), 5000) << each.sheet;
        EXPECT_EQ(text(findItem(onTop(QString::fromLatin1(each.tile)), "programTileValue")), value) << each.sheet;
        EXPECT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kEditor)) << each.sheet;
    }
}

namespace {

// Animations run on the animation driver, in real time, not on the manual clock.
bool inRealTime(const std::function<bool()>& done)
{
    return waitUntil(done, 5000);
}

} // namespace

// Right to left, the editor's hero card starts its title, time and light on
// the right (they once stayed on the left, the light's Latin name and the
// time as well as the title).
TEST_F(ProgramPageTest, RightToLeftTheEditorsHeroStartsOnTheRight)
{
    const test::LocaleGuard restoreEnglish;
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    Translator::instance().setLocale(LocaleId::fromName(u"ar_AE"));
    runFor(500ms);
    SimulatedLight* light = addConnectedLight(1);
    light->mutableState().timerSlots[0] = wire(0, 7, false, true);
    click(item("tabItem1"));
    runFor(2s);
    click(item(QStringLiteral("programCard:%1:0").arg(light->id())));
    ASSERT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kEditor));
    QQuickItem* hero = onTop("programHeroCard");
    ASSERT_TRUE(hero);
    const qreal start = hero->mapToScene(QPointF(hero->width() - 20, 0)).x();
    for (const char* name : {"programHeroTitle", "programHeroTime", "programHeroDevice"}) {
        QQuickItem* text = findItem(hero, QString::fromLatin1(name));
        ASSERT_TRUE(text) << name;
        EXPECT_NEAR(text->mapToScene(QPointF(text->width(), 0)).x(), start, 0.5) << name;
        EXPECT_EQ(text->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight)) << name;
    }
    grab("editor_hero_ar_AE");
}

// The duration wheel takes a click on a fade time, and its three times stay
// in order rather than running round the wheel (30 min once stood above
// 10 min, and a click on "20 min" did nothing).
TEST_F(ProgramPageTest, AClickOnAFadeTimePicksItAndTheShortWheelDoesNotWrap)
{
    const test::LocaleGuard restoreEnglish;
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    runFor(500ms);
    SimulatedLight* light = addConnectedLight(1);
    light->mutableState().timerSlots[0] = wire(0, 7, false, true);
    click(item("tabItem1"));
    runFor(2s);
    click(item(QStringLiteral("programCard:%1:0").arg(light->id())));
    ASSERT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kEditor));
    const auto fadeShown = [&] { return text(findItem(onTop("programDurationTile"), "programTileValue")); };
    ASSERT_EQ(fadeShown(), QStringLiteral("10 min"));

    click(onTop("programDurationTile"));
    waitForSheet(QStringLiteral("programDurationSheet"));
    const QPointer<QQuickItem> wheel = onTop("programFadeWheel");
    ASSERT_TRUE(wheel);
    ASSERT_EQ(wheel->property("currentIndex").toInt(), 0);
    const auto row = [&](int offset) {
        return wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2 + offset * 52.0)).toPoint();
    };
    // Above "10 min" there is nothing to pick.
    QTest::mouseClick(&view, Qt::LeftButton, {}, row(-1));
    runFor(600ms);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->property("currentIndex").toInt(), 0);
    grab("editor_duration_sheet");
    QTest::mouseClick(&view, Qt::LeftButton, {}, row(1));
    runFor(600ms);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->property("currentIndex").toInt(), 1);
    click(findItem(onTop("programDurationSheet"), "programSheetDone"));
    EXPECT_EQ(fadeShown(), QStringLiteral("20 min"));
    // Taps go nowhere while the sheet slides away.
    ASSERT_EVENTUALLY(!onTop("programDurationSheet") || !onTop("programDurationSheet")->isVisible(), 5000);

    click(onTop("programSaveButton"));
    runFor(1s);
    ASSERT_TRUE(light->state().timerSlots[0].has_value());
    EXPECT_EQ(ProgramScheduleData::fromPacketValue(*light->state().timerSlots[0]).fadeTime, FadeTime::twentyMinutes);
}

// A program's time reads one way on its card, in the editor and on the
// editor's wheels: as the language writes a time of day. English counts
// hours 1..12 with a day half (the wheel once ran 0..23 under "5:00 PM",
// beside a card that read "17:00"); German counts 0..23. The wheels stand
// as the time is drawn: the day half right of the minutes in English, and
// left of the hour in Arabic, where "5:00 م" reads from the right (it once
// stood at the right there too).
TEST_F(ProgramPageTest, TheCardTheEditorAndItsWheelsTellTheTimeAsTheLanguageDoes)
{
    const test::LocaleGuard restoreEnglish;
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    runFor(500ms);
    SimulatedLight* light = addConnectedLight(1);
    light->mutableState().timerSlots[0] = wire(0, 17, false, true);
    struct Case {
        const char* locale; const char* time; int hours; const char* hour; const char* morning; bool halfOnLeft;
    };
    const Case cases[] = {
        {"en_US", "5:00 PM", 12, "5", "5:00 AM", false},
        {"ar_AE", "5:00 م", 12, "5", "5:00 ص", true},
        {"de_DE", "17:00", 24, "17", nullptr, false},
        {"zh_CN", "17:00", 24, "17", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(c.locale)));
        click(item("tabItem1"));
        runFor(2s);
        QQuickItem* card = item(QStringLiteral("programCard:%1:0").arg(light->id()));
        ASSERT_TRUE(card);
        EXPECT_EQ(text(findItem(card, "programCardTime")), QString::fromUtf8(c.time));
        click(card);
        ASSERT_EQ(navigator->currentRoute(), QString::fromLatin1(ProgramRoutes::kEditor));
        EXPECT_EQ(text(onTop("programHeroTime")), QString::fromUtf8(c.time));
        click(onTop("programStartsTile"));
        waitForSheet(QStringLiteral("programTimeSheet"));
        grab(QStringLiteral("time_sheet_") + QLatin1String(c.locale));
        QPointer<QQuickItem> hours = onTop("programHourWheel");
        ASSERT_TRUE(hours);
        EXPECT_EQ(hours->property("count").toInt(), c.hours);
        ASSERT_EVENTUALLY(hours->property("currentItem").value<QQuickItem*>(), 5000);
        EXPECT_EQ(text(hours->property("currentItem").value<QQuickItem*>()), QString::fromUtf8(c.hour));
        QQuickItem* half = nullptr;
        for (QQuickItem* wheel : hours->parentItem()->childItems()) {
            if (wheel->objectName() == QLatin1String("programDayHalfWheel") && wheel->isVisible())
                half = wheel;
        }
        EXPECT_EQ(half != nullptr, c.morning != nullptr);
        const QPointer<QQuickItem> minutes = onTop("programMinuteWheel");
        ASSERT_TRUE(minutes);
        const auto left = [](QQuickItem* wheel) { return wheel->mapToScene(QPointF(0, 0)).x(); };
        EXPECT_LT(left(hours), left(minutes)) << "the hour's digits before the minute's";
        if (half && c.halfOnLeft)
            EXPECT_LT(left(half), left(hours)) << "the day half left of the hour";
        else if (half)
            EXPECT_GT(left(half), left(minutes)) << "the day half right of the minutes";
        if (half) {
            // The afternoon is chosen; the morning, confirmed, is 5:00.
            EXPECT_EQ(half->property("currentIndex").toInt(), 1);
            half->setProperty("currentIndex", 0);
            click(findItem(onTop("programTimeSheet"), "programSheetDone"));
            ASSERT_EVENTUALLY(!onTop("programTimeSheet")->isVisible(), 5000);
            EXPECT_EQ(text(onTop("programHeroTime")), QString::fromUtf8(c.morning));
        } else {
            click(findItem(onTop("programTimeSheet"), "programSheetDone"));
            ASSERT_EVENTUALLY(!onTop("programTimeSheet")->isVisible(), 5000);
            EXPECT_EQ(text(onTop("programHeroTime")), QString::fromUtf8(c.time)) << "the same hour comes back";
        }
        navigator->pop();
        runFor(600ms);
        waitForTopPage();
    }
}

TEST_F(ProgramPageTest, PullingTheListQueriesTheLightsAgainAndAnAwayLightsCardShakes)
{
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    runFor(500ms);
    SimulatedLight* light = addConnectedLight(1);
    light->mutableState().timerSlots[0] = wire(0, 7, false, true);
    click(item("tabItem1"));
    runFor(2s);
    const auto card = [&](int slot) { return item(QStringLiteral("programCard:%1:%2").arg(light->id()).arg(slot)); };
    ASSERT_TRUE(card(0));

    // The light gains programs behind the app's back: a short pull leaves
    // the list as it is, a long one queries the light again.
    light->mutableState().timerSlots[3] = wire(3, 21, true, true);
    const auto pull = [&](int distance) {
        const QPointer<QQuickItem> list = item("programList");
        ASSERT_TRUE(list);
        const QPoint start = list->mapToScene(QPointF(list->width() / 2, 60)).toPoint();
        QTest::mousePress(&view, Qt::LeftButton, {}, start);
        for (int dy = 5; dy <= distance; dy += 5)
            QTest::mouseMove(&view, start + QPoint(0, dy), 10);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, start + QPoint(0, distance), 10);
        runFor(2s);
        ASSERT_TRUE(inRealTime([&] { return list && qFuzzyIsNull(list->property("contentY").toReal()); })) << "back at rest";
    };
    pull(40);
    EXPECT_FALSE(card(3)) << "not pulled far enough";
    pull(200);
    EXPECT_TRUE(card(3));

    // The light goes away: a tap on its card or its switch shakes the card
    // (to at most 8 points either way and back to rest), and opens nothing.
    light->setReachable(false);
    light->dropConnection();
    runFor(1s);
    ASSERT_FALSE(canControl(light->id()));
    for (const char* target : {"programCardTime", "programCardSwitch"}) {
        const QPointer<QQuickItem> face = card(0)->childItems().value(0);
        ASSERT_TRUE(face);
        ASSERT_EQ(face->x(), 0.0);
        double widest = 0;
        const QMetaObject::Connection watch =
            QObject::connect(face, &QQuickItem::xChanged, [&] { widest = std::max(widest, std::abs(face->x())); });
        QQuickItem* part = findItem(card(0), QString::fromLatin1(target));
        const QPointF centre = part->mapToScene(QPointF(part->width() / 2, part->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
        EXPECT_TRUE(inRealTime([&] { return widest > 0 && face && qFuzzyIsNull(face->x()); })) << target;
        QObject::disconnect(watch);
        EXPECT_LE(widest, 8.0) << target;
        EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/")) << target;
        EXPECT_TRUE(findItem(card(0), "programCardSwitch")->property("checked").toBool()) << target;
    }
}

} // namespace program_page_test
