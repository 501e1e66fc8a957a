#pragma once

#include "features/program/program_function_type.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

namespace quorvel {

class DeviceConnectionSnapshotObservable;

// The state of the two pickers that start a new program: which kind
// (wake up or go to sleep), then which light. Created by the page with the
// route's arguments; follows the registry, each light's slots and its
// connection while it lives.
class ProgramPickerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap routeArguments READ routeArguments WRITE setRouteArguments NOTIFY routeArgumentsChanged)
    // Each kind the picker offers: type, titleKey, subtitleKey, image.
    Q_PROPERTY(QVariantList functions READ functions CONSTANT)
    // Each light: id, name, icon, full, canControl, selectable, statusKey or statusText.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)

public:
    explicit ProgramPickerState(QObject* parent = nullptr);
    ~ProgramPickerState() override;

    QVariantMap routeArguments() const { return m_routeArguments; }
    void setRouteArguments(const QVariantMap& arguments);
    QVariantList functions() const;
    QVariantList devices() const;

    // The device picker's start: cached programs for lights not queried yet.
    Q_INVOKABLE void startDevicePicker();
    Q_INVOKABLE void chooseFunction(int type);
    // False (nothing happens) for a light that cannot be picked.
    Q_INVOKABLE bool chooseDevice(const QString& deviceId);

Q_SIGNALS:
    void routeArgumentsChanged();
    void devicesChanged();

private:
    void watchDevices();

    QVariantMap m_routeArguments;
    QList<QMetaObject::Connection> m_watchers;
    QHash<QString, QPointer<DeviceConnectionSnapshotObservable>> m_snapshots;
};

// Finds the controllers the program routes registered, for their pages.
class ProgramControllers : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* tab READ tab CONSTANT)
    Q_PROPERTY(QObject* editor READ editor CONSTANT)
public:
    explicit ProgramControllers(QObject* parent = nullptr);
    QObject* tab() const { return m_tab; }
    QObject* editor() const { return m_editor; }

private:
    QPointer<QObject> m_tab;
    QPointer<QObject> m_editor;
};

} // namespace quorvel
