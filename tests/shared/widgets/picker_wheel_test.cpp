// The wheel pickers turned with a desktop mouse: the wheel steps one item a
// notch, a click picks the item clicked, dragging still works.

#include "widget_test_support.h"

#include <QPointer>
#include <QWheelEvent>

#include <cmath>

using namespace quorvel;
using namespace quorvel::test;

namespace picker_wheel_test {

// A wrapping wheel of 24 hours and a list of 10 that stops at its ends, as
// the pages use them: 48-point rows, five shown.
constexpr const char* kWheels = R"(
Item {
    component Row: Text {
        required property int index
        height: 48
        text: index
    }
    PickerWheel { objectName: "hours"; x: 0; y: 0; width: 100; height: 240; model: 24; visibleItemCount: 5; delegate: Row {} }
    PickerWheel { objectName: "list"; x: 150; y: 0; width: 100; height: 240; model: 10; wrap: false; visibleItemCount: 5; delegate: Row {} }
    // As short as the wheel is high, as the program editor's three fade times.
    PickerWheel { objectName: "short"; x: 300; y: 0; width: 100; height: 144; model: 3; visibleItemCount: 3; delegate: Row {} }
}
)";

// Every item below `item` whose text is `text`.
void collect(QQuickItem* item, const QString& text, QList<QQuickItem*>& found)
{
    for (QQuickItem* child : item->childItems()) {
        if (child->isVisible() && child->property("text").toString() == text)
            found << child;
        collect(child, text, found);
    }
}

// The wheel's current item has come to rest in its middle row.
bool atRest(QQuickItem* wheel)
{
    QList<QQuickItem*> rows;
    collect(wheel, QString::number(wheel->property("currentIndex").toInt()), rows);
    for (QQuickItem* row : rows) {
        if (std::abs(row->mapToItem(wheel, QPointF(0, row->height() / 2)).y() - wheel->height() / 2) < 0.5)
            return true;
    }
    return false;
}

void turn(QQuickWindow& window, QQuickItem* wheel, int angle)
{
    const QPointF at = wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2));
    QWheelEvent event(at, window.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&window, &event);
}

TEST(PickerWheel, TheMouseWheelStepsOneItemANotch)
{
    WidgetScene scene(kWheels);
    struct Case {
        const char* wheel;
        int start;
        std::vector<int> angles;
        int expected;
    };
    const Case cases[] = {
        {"hours", 7, {-120}, 8},           // towards the user: the next item
        {"hours", 7, {120, 120}, 5},       // away: earlier items
        {"hours", 7, {-60, -30}, 7},       // less than a notch: nothing yet
        {"hours", 7, {-60, -60}, 8},       // touchpad travel adds up to a notch
        {"hours", 0, {120}, 23},           // the wheel wraps
        {"list", 0, {120}, 0},             // the list stops at its ends
        {"list", 9, {-120, -120}, 9},
        {"list", 3, {-360}, 6},            // a fast turn steps as many notches
    };
    for (const Case& c : cases) {
        QQuickItem* wheel = scene.item(QString::fromLatin1(c.wheel));
        ASSERT_TRUE(wheel);
        wheel->setProperty("pendingNotches", 0);
        wheel->setProperty("currentIndex", c.start);
        deliverPostedEvents({.rounds = 2});
        for (int angle : c.angles)
            turn(scene.window, wheel, angle);
        EXPECT_EQ(wheel->property("currentIndex").toInt(), c.expected) << c.wheel << " from " << c.start;
    }
}

TEST(PickerWheel, AClickOnAShownItemPicksItAndAShortListDoesNotWrap)
{
    WidgetScene scene(kWheels);
    const QPointer<QQuickItem> shortList = scene.item(QStringLiteral("short"));
    ASSERT_TRUE(shortList);
    EXPECT_FALSE(shortList->property("wrap").toBool()) << "three items in three rows stay in place";
    EXPECT_TRUE(scene.item(QStringLiteral("hours"))->property("wrap").toBool());

    struct Case {
        const char* wheel;
        int start;
        int row;  // rows below (+) or above (-) the middle one
        int expected;
    };
    const Case cases[] = {
        {"hours", 7, 1, 8},
        {"hours", 7, -2, 5},
        {"hours", 0, -1, 23},  // round the wheel
        {"hours", 7, 0, 7},    // the middle item stays
        {"list", 9, -2, 7},
        {"list", 9, 1, 9},     // an empty row past the end picks nothing
        {"short", 0, 1, 1},
        {"short", 0, -1, 0},   // nothing above the first of a short list
        {"short", 2, -1, 1},
        {"short", 1, 1, 2},
    };
    for (const Case& c : cases) {
        const QPointer<QQuickItem> wheel = scene.item(QString::fromLatin1(c.wheel));
        ASSERT_TRUE(wheel);
        wheel->setProperty("currentIndex", c.start);
        ASSERT_EVENTUALLY(wheel && atRest(wheel), 3000) << c.wheel << " at " << c.start;
        const qreal rowHeight = wheel->height() / wheel->property("visibleItemCount").toInt();
        const QPoint at = wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2 + c.row * rowHeight)).toPoint();
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, at);
        EXPECT_EQ(wheel->property("currentIndex").toInt(), c.expected) << c.wheel << " from " << c.start << " row " << c.row;
        ASSERT_EVENTUALLY(wheel && atRest(wheel), 3000);
    }
}

TEST(PickerWheel, ADragStillTurnsIt)
{
    WidgetScene scene(kWheels);
    const QPointer<QQuickItem> wheel = scene.item(QStringLiteral("list"));
    ASSERT_TRUE(wheel);
    wheel->setProperty("currentIndex", 2);
    ASSERT_TRUE(waitForRest(scene.window));
    const QPoint from = wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2 + 60)).toPoint();
    QTest::mousePress(&scene.window, Qt::LeftButton, {}, from);
    for (int dy = 8; dy <= 120; dy += 8) {
        QTest::mouseMove(&scene.window, from - QPoint(0, dy));
        ASSERT_TRUE(waitForFrame(scene.window)); // a frame a step, as a hand moves
    }
    QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, from - QPoint(0, 120));
    ASSERT_EVENTUALLY(wheel && !wheel->property("moving").toBool(), 3000);
    EXPECT_GT(wheel->property("currentIndex").toInt(), 2);
}

} // namespace picker_wheel_test
