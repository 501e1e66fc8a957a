#pragma once

#include "core/ble/ble_device.h"
#include "core/device_connection/device_connection_store.h"
#include "core/utils/clock.h"
#include "l10n/l10n_qml.h"
#include "l10n/translations_startup.h"
#include "shared/widgets/widgets_qml.h"
#include "support/async_test_support.h"
#include "support/quick_test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::test {

// The light's connection as every page reads it.
inline void setConnectionPhase(BleDevice* device, DeviceConnectionPhase phase)
{
    DeviceConnectionStore::instance().updateModel(
        device, DeviceConnectionModel{device->id(), phase, std::nullopt, Clock::instance().now(), std::nullopt});
}

// One QML engine for the program, with the widgets' types and the texts of
// the environment's language; views are loaded from their source folder.
inline QQmlEngine& widgetEngine()
{
    static QQmlEngine* engine = [] {
        initializeTranslations();
        L10nQml::registerQmlTypes();
        registerWidgetQmlTypes();
        return deletedWithApplication(new QQmlEngine);
    }();
    return *engine;
}

// A window of the application's size holding a scene written in QML that
// imports the widgets' folder; `root` is its top item.
class WidgetScene {
public:
    explicit WidgetScene(const QByteArray& body, QSize size = {420, 780})
    {
        const QByteArray source = "import QtQuick\nimport Quorvel.Widgets\nimport \"file://" QUORVEL_WIDGET_VIEWS "\"\n"
            + body;
        QQmlComponent component(&widgetEngine());
        component.setData(source, QUrl::fromLocalFile(QStringLiteral(QUORVEL_WIDGET_VIEWS "/scene.qml")));
        QObject* created = component.create();
        EXPECT_TRUE(created) << component.errorString().toStdString();
        root.reset(qobject_cast<QQuickItem*>(created));
        window.resize(size);
        if (root) {
            root->setParentItem(window.contentItem());
            root->setSize(size);
        }
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~WidgetScene()
    {
        root.reset();
        deliverPostedEvents({.rounds = 3});
    }

    QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const
    {
        return findItem(from ? from : root.get(), name);
    }
    // The centre of an item in window coordinates.
    QPoint centre(QQuickItem* target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    QImage grab() { return window.grabWindow(); }

    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

} // namespace quorvel::test
