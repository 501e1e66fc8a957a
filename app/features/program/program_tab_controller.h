#pragma once

#include "features/program/program_list_item.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QCoroTask>

namespace quorvel {

class BleDevice;
class DeviceConnectionSnapshotObservable;
class ProgramCacheRepository;

// The Program tab: the wake/sleep programs of every paired light, grouped by
// light in registry order and kept in step with each light's slots, its
// connection and the registry. Lights that cannot be controlled keep their
// rows (cached or answered earlier) and show dimmed.
class ProgramTabController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    // One map per light with programs: id, name, canControl, statusText and
    // programs (slotIndex, time "HH:mm", kind, titleKey, enabled).
    Q_PROPERTY(QVariantList groups READ groups NOTIFY entriesChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY entriesChanged)

public:
    explicit ProgramTabController(QObject* parent = nullptr);
    ~ProgramTabController() override;

    const QList<ProgramListItem>& entries() const { return m_entries; }
    bool isRefreshing() const { return m_isRefreshing; }
    QVariantList groups() const;
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Re-queries every controllable light, one after the other; a call while
    // one runs returns at once.
    QCoro::Task<> refreshPrograms();
    QCoro::Task<> refreshDevicePrograms(BleDevice* device);
    // Switching on moves the program to the next occurrence of its time of
    // day; switching off keeps its time. Nothing happens for a light that
    // cannot be controlled. Fails with the light's write error.
    QCoro::Task<> toggleProgram(ProgramListItem item, bool enabled);
    QCoro::Task<> openExistingProgram(ProgramListItem item);
    QCoro::Task<> openFunctionPicker();

    // The page's entry points: they start the operations above and show a
    // failure in the shared snackbar.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void toggle(const QString& deviceId, int slotIndex, bool enabled);
    Q_INVOKABLE void open(const QString& deviceId, int slotIndex);
    Q_INVOKABLE void create();

    void onInit();
    void onClose();

Q_SIGNALS:
    void isRefreshingChanged();
    void entriesChanged();

private:
    struct Watchers {
        QMetaObject::Connection slotWatcher;
        QMetaObject::Connection connection;
        QPointer<DeviceConnectionSnapshotObservable> snapshot;
    };

    void _syncDeviceWorkers();
    void _rebuildEntries();
    QCoro::Task<> onSlotsChanged(QPointer<BleDevice> device);
    QCoro::Task<> onSnapshot(QPointer<BleDevice> device);
    std::optional<ProgramListItem> findItem(const QString& deviceId, int slotIndex) const;
    void setRefreshing(bool refreshing);
    void runGuarded(QCoro::Task<> task, const char* what);

    ProgramCacheRepository& m_cache;
    QList<ProgramListItem> m_entries;
    bool m_isRefreshing = false;
    QHash<QString, Watchers> m_workers;
    QHash<QString, bool> m_lastControllable;
    QMetaObject::Connection m_deviceListWatcher;
    bool m_closed = false;
};

} // namespace quorvel
