#pragma once

#include "core/models/area_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace quorvel {

class AppDatabase;
class AreaDao;
class BleDevice;

// The rooms and the ids of their lights, as stored. UI thread only.
//
// The application uses instance() (over the database of
// AppDatabaseBootstrap); tests build their own over a database of their choosing.
class AreaManager : public QObject {
    Q_OBJECT
public:
    static AreaManager& instance();
    // The one registered in the ServiceRegistry (tests register their own),
    // else instance().
    static AreaManager& current();

    // Null: the database of AppDatabaseBootstrap, looked up at each use.
    explicit AreaManager(AppDatabase* database = nullptr, QObject* parent = nullptr);

    // Called when the registry is registered: the first load.
    void onInit();
    // Replaces the areas and their light ids from the store. Never throws:
    // failures are logged and what was read so far stays.
    void loadAreas();

    const QList<AreaModel>& areas() const { return m_areas; }
    const QHash<QString, QStringList>& areaDevices() const { return m_areaDevices; }

    QStringList getDeviceIdsForArea(const QString& areaId) const;
    // The registered lights of the area, in registry order.
    QList<BleDevice*> getDevicesForArea(const QString& areaId) const;

    // A light removed from the device registry (its row, which held its
    // room, is gone): its room no longer lists it.
    void forgetDevice(const QString& deviceId);

    // Stores the area's new mode, then shows it; an unknown area is ignored.
    // Database errors propagate with nothing changed.
    void updateAreaRhythmMode(const QString& areaId, const QString& mode);
    // The area's lights become exactly `deviceIds`: listed lights move into
    // it, lights no longer listed leave it; one transaction. Throws
    // StateError before the database is set up; database errors propagate
    // with nothing changed.
    void updateAreaDevices(const QString& areaId, const QStringList& deviceIds);
    // The room sheet's save: name, icon and lights in one transaction, the
    // row created when the room has none yet (new rooms go last). Throws as
    // updateAreaDevices does, with nothing changed.
    void saveArea(const QString& areaId, const QString& name, const QString& iconKey, const QStringList& deviceIds);

Q_SIGNALS:
    void areasChanged();
    void areaDevicesChanged();

private:
    AppDatabase& database() const;
    // Inside the caller's transaction.
    static void writeAreaDevices(AreaDao& dao, const QString& areaId, const QStringList& deviceIds);
    void showAreaDevices(const QString& areaId, const QStringList& deviceIds);

    AppDatabase* m_database;
    QList<AreaModel> m_areas;
    QHash<QString, QStringList> m_areaDevices;
};

} // namespace quorvel
