// The page tests' wait for rest on a small scene: what a Transition runs (a
// popup's entrance and exit, a change of state) is waited out as an
// animation of its own would be.
#include "support/quick_test_support.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quorvel::test;

namespace {

// A popup and a box that change slowly, as pages' do, only through Transitions.
constexpr char kScene[] = R"(
import QtQuick
import QtQuick.Controls

Item {
    width: 300; height: 300

    Popup {
        objectName: "popup"
        width: 100; height: 100
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 600 } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 600 } }
    }

    Rectangle {
        id: box
        objectName: "box"
        width: 20; height: 20
        states: State { name: "aside"; PropertyChanges { target: box; x: 200 } }
        transitions: Transition { NumberAnimation { property: "x"; duration: 600 } }
    }
}
)";

// Every case starts a change that only a 600 ms Transition animates, and the values checked
// afterwards are those the Transition ends on. A wait that returned while the Transition's copies
// still ran would see them part-way through.
TEST(WaitForRest, WaitsOutWhatTransitionsRun)
{
    QQmlEngine engine;
    QQuickWindow view;
    view.resize(300, 300);
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("file:///wait_for_rest_test.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // Parenting into the content item puts the scene in the visual tree that waitForRest walks
    // when it is given no scope.
    root->setParentItem(view.contentItem());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The opening frames settle first, so every case starts from rest.
    ASSERT_TRUE(waitForRest(view));

    // The Popup is not an item, so findItem's visual-tree walk cannot reach it; it is found among
    // root's QObject children.
    QObject* popup = root->findChild<QObject*>(QStringLiteral("popup"));
    const QPointer<QQuickItem> box = findItem(root.get(), QStringLiteral("box"));
    ASSERT_TRUE(popup && box);

    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> expectAtRest;
    };
    const Case cases[] = {
        {"a popup's entrance", [&] { QMetaObject::invokeMethod(popup, "open"); },
         [&] {
             EXPECT_TRUE(popup->property("opened").toBool());
             EXPECT_DOUBLE_EQ(popup->property("opacity").toDouble(), 1.0);
         }},
        {"a popup's exit", [&] { QMetaObject::invokeMethod(popup, "close"); },
         [&] { EXPECT_FALSE(popup->property("visible").toBool()); }},
        {"a change of state", [&] { box->setState(QStringLiteral("aside")); },
         [&] { EXPECT_DOUBLE_EQ(box->x(), 200.0); }},
        {"a change of state back", [&] { box->setState(QString()); },
         [&] { EXPECT_DOUBLE_EQ(box->x(), 0.0); }},
    };
    // The cases build on each other in order: the close needs the popup opened, and the change
    // back needs the box aside.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // An ASSERT ends the test here, because the cases that follow rely on the state this one
        // leaves behind.
        ASSERT_TRUE(waitForRest(view));
        c.expectAtRest();
    }
    // The scene is freed while the window it hangs in and the engine that built it still exist.
    root.reset();
}

} // namespace
