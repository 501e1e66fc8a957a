/*
 * Shows the application's menus through one of two QML views built from the source strings below,
 * both bound to the same AppMenuBar model. The desktop's global menu is tried first when its
 * registrar is on the session bus; if that view fails to build, or no registrar is found, the
 * in-window bar is built instead and given to the window as its top bar. Each view rebuilds all
 * its menus whenever the model's `menus` list changes, and each item reports a click back as a
 * pair of menu index and item index through model.trigger. The window is the parent of the view
 * that is built.
 */
#include "window_menu_bar.h"

#include "app_menu.h"
#include "main_window.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <cstdio>

namespace quorvel {
namespace {

// Both views rebuild their menus from the model's `menus` list; an item
// calls back with its menu and item index. The in-window bar is drawn in
// the window's own dark colours rather than the desktop style's light ones,
// and stands right to left with the application (its menus open at the
// right and read from there).
constexpr const char* kInWindowBar = R"(
import QtQuick
import QtQuick.Controls
MenuBar {
    id: bar
    objectName: "windowMenuBar"
    property QtObject model: null
    readonly property var menuList: model ? model.menus : []
    readonly property bool rightToLeft: Qt.application.layoutDirection === Qt.RightToLeft
    readonly property color barColor: "#252628"
    readonly property color menuColor: "#1A1B1F"
    readonly property color textColor: "#FFFFFF"
    readonly property color highlightColor: Qt.rgba(1, 1, 1, 0.12)
    readonly property color lineColor: Qt.rgba(1, 1, 1, 0.10)
    LayoutMirroring.enabled: rightToLeft
    LayoutMirroring.childrenInherit: true
    palette.window: barColor
    palette.windowText: textColor
    palette.button: barColor
    palette.buttonText: textColor
    palette.base: menuColor
    palette.text: textColor
    palette.highlight: highlightColor
    palette.highlightedText: textColor
    background: Rectangle {
        implicitHeight: 28
        color: bar.barColor
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: bar.lineColor
        }
    }
    delegate: MenuBarItem {
        id: barItem
        objectName: "menuBarItem"
        leftPadding: 10
        rightPadding: 10
        topPadding: 5
        bottomPadding: 5
        contentItem: Text {
            text: barItem.text
            font: barItem.font
            color: bar.textColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            implicitHeight: 28
            color: barItem.highlighted || barItem.down ? bar.highlightColor : "transparent"
        }
    }
    Component {
        id: menuComponent
        Menu {
            topPadding: 4
            bottomPadding: 4
            background: Rectangle {
                implicitWidth: 200
                color: bar.menuColor
                border.color: bar.lineColor
                radius: 6
            }
        }
    }
    Component {
        id: itemComponent
        MenuItem {
            id: menuItem
            LayoutMirroring.enabled: bar.rightToLeft
            LayoutMirroring.childrenInherit: true
            leftPadding: 14
            rightPadding: 14
            contentItem: Text {
                // Isolated, so that a title in another script keeps its own
                // order ("Check for Updates…" in an Arabic menu).
                text: "\u2068" + menuItem.text + "\u2069"
                font: menuItem.font
                color: menuItem.enabled ? bar.textColor : Qt.rgba(1, 1, 1, 0.4)
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                implicitWidth: 200
                implicitHeight: 30
                color: menuItem.highlighted ? bar.highlightColor : "transparent"
            }
        }
    }
    function itemFor(menu, menuIndex, itemIndex, item) {
        // Made inside the menu's list, where addItem places it: a menu is no
        // item, and an item made with it as parent is placed nowhere.
        var entry = itemComponent.createObject(menu.contentItem, { text: item.title, objectName: item.identifier })
        entry.triggered.connect(function() { bar.model.trigger(menuIndex, itemIndex) })
        return entry
    }
    function rebuild() {
        while (bar.count > 0)
            bar.takeMenu(0).destroy()
        for (var m = 0; m < menuList.length; ++m) {
            var menu = menuComponent.createObject(bar, { title: menuList[m].title, objectName: "menu" + m })
            for (var i = 0; i < menuList[m].items.length; ++i)
                menu.addItem(itemFor(menu, m, i, menuList[m].items[i]))
            bar.addMenu(menu)
        }
    }
    onMenuListChanged: rebuild()
}
)";

// The global bar hands its menus to the desktop rather than drawing them, so it sets no colours,
// mirroring or object names; clear() empties it before each rebuild, and each item is created as a
// child of its menu.
constexpr const char* kGlobalBar = R"(
import QtQuick
import Qt.labs.platform as Platform
Platform.MenuBar {
    id: bar
    property QtObject model: null
    readonly property var menuList: model ? model.menus : []
    property var built: []
    Component { id: menuComponent; Platform.Menu {} }
    Component { id: itemComponent; Platform.MenuItem {} }
    function itemFor(menu, menuIndex, itemIndex, item) {
        var entry = itemComponent.createObject(menu, { text: item.title })
        entry.triggered.connect(function() { bar.model.trigger(menuIndex, itemIndex) })
        return entry
    }
    function rebuild() {
        bar.clear()
        for (var m = 0; m < menuList.length; ++m) {
            var menu = menuComponent.createObject(bar, { title: menuList[m].title })
            for (var i = 0; i < menuList[m].items.length; ++i)
                menu.addItem(itemFor(menu, m, i, menuList[m].items[i]))
            bar.addMenu(menu)
        }
    }
    onMenuListChanged: rebuild()
}
)";

// Builds one view from `source` in the window's engine; the model and its placement are set
// between beginCreate and completeCreate, so the object finishes creation only once it has both.
QObject* create(MainWindow& window, AppMenuBar& menus, const char* source)
{
    QQmlComponent component(window.engine());
    // The URL only names the in-memory source, for error messages and import resolution; the QML
    // text is the `source` given here.
    component.setData(source, QUrl(QStringLiteral("qrc:/quorvel/host/WindowMenuBar.qml")));
    QObject* bar = component.beginCreate(window.engine()->rootContext());
    // Null when the QML cannot be compiled or created, for example when an import is unavailable;
    // the reason goes to stderr and the caller decides what to build instead.
    if (!bar) {
        std::fprintf(stderr, "[Host] Menu bar unavailable: %s\n", component.errorString().toLocal8Bit().constData());
        return nullptr;
    }
    // The window becomes the QObject parent, so the view is deleted together with the window.
    bar->setParent(&window);
    bar->setProperty("model", QVariant::fromValue<QObject*>(&menus));
    // The in-window bar is a QQuickItem and joins the window's scene under its content item; the
    // platform bar is no item, so it is given the window through its `window` property instead.
    if (auto* item = qobject_cast<QQuickItem*>(bar))
        item->setParentItem(window.contentItem());
    else
        bar->setProperty("window", QVariant::fromValue<QObject*>(&window));
    component.completeCreate();
    // Keeps the QML garbage collector from deleting the view, whose lifetime then follows its
    // QObject parent alone.
    QQmlEngine::setObjectOwnership(bar, QQmlEngine::CppOwnership);
    return bar;
}

} // namespace

// False when the session bus is not connected or has no interface, so without a session bus the
// in-window bar is used.
bool globalMenuOffered()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
           && bus.interface()->isServiceRegistered(QStringLiteral("com.canonical.AppMenu.Registrar"));
}

QObject* installWindowMenuBar(MainWindow& window, AppMenuBar& menus)
{
    // When the global view fails to build, control falls through to the in-window bar rather than
    // leaving the window without menus.
    if (globalMenuOffered()) {
        if (QObject* bar = create(window, menus, kGlobalBar))
            return bar;
    }
    // This may also be null; qobject_cast then yields null, setTopBar is skipped and null goes
    // back to the caller.
    QObject* bar = create(window, menus, kInWindowBar);
    if (auto* item = qobject_cast<QQuickItem*>(bar))
        window.setTopBar(item);
    return bar;
}

} // namespace quorvel
