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
// calls back with its menu and item index.
constexpr const char* kInWindowBar = R"(
import QtQuick
import QtQuick.Controls
MenuBar {
    id: bar
    objectName: "windowMenuBar"
    property QtObject model: null
    readonly property var menuList: model ? model.menus : []
    Component { id: menuComponent; Menu {} }
    Component { id: itemComponent; MenuItem {} }
    function itemFor(menu, menuIndex, itemIndex, item) {
        var entry = itemComponent.createObject(menu, { text: item.title, objectName: item.identifier })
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

QObject* create(MainWindow& window, AppMenuBar& menus, const char* source)
{
    QQmlComponent component(window.engine());
    component.setData(source, QUrl(QStringLiteral("qrc:/quorvel/host/WindowMenuBar.qml")));
    QObject* bar = component.beginCreate(window.engine()->rootContext());
    if (!bar) {
        std::fprintf(stderr, "[Host] Menu bar unavailable: %s\n", component.errorString().toLocal8Bit().constData());
        return nullptr;
    }
    bar->setParent(&window);
    bar->setProperty("model", QVariant::fromValue<QObject*>(&menus));
    if (auto* item = qobject_cast<QQuickItem*>(bar))
        item->setParentItem(window.contentItem());
    else
        bar->setProperty("window", QVariant::fromValue<QObject*>(&window));
    component.completeCreate();
    QQmlEngine::setObjectOwnership(bar, QQmlEngine::CppOwnership);
    return bar;
}

} // namespace

bool globalMenuOffered()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
           && bus.interface()->isServiceRegistered(QStringLiteral("com.canonical.AppMenu.Registrar"));
}

QObject* installWindowMenuBar(MainWindow& window, AppMenuBar& menus)
{
    if (globalMenuOffered()) {
        if (QObject* bar = create(window, menus, kGlobalBar))
            return bar;
    }
    QObject* bar = create(window, menus, kInWindowBar);
    if (auto* item = qobject_cast<QQuickItem*>(bar))
        window.setTopBar(item);
    return bar;
}

} // namespace quorvel
