#pragma once

#include "core/ble/ble_device.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace quorvel {

class DeviceManager;

// The home strip's edit mode: which lights are selected, their order and
// their removal. Lights that leave the list leave the selection.
class EditableDeviceGridController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool isAllSelected READ isAllSelected NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectedIds READ selectedIdsValue NOTIFY selectionChanged)
public:
    explicit EditableDeviceGridController(QObject* parent = nullptr);
    explicit EditableDeviceGridController(DeviceManager& devices, QObject* parent = nullptr);

    const QSet<QString>& selectedDeviceIds() const { return m_selected; }
    int selectedCount() const { return int(m_selected.size()); }
    Q_INVOKABLE bool isSelected(const QString& deviceId) const { return m_selected.contains(deviceId); }
    bool isAllSelected() const;

    Q_INVOKABLE void toggleDeviceSelection(quorvel::BleDevice* device);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void clearSelection();
    // newIndex counts in the list before the moved light is taken out.
    QCoro::Task<> handleReorder(int oldIndex, int newIndex);
    // The strip's drop: handleReorder without waiting, a failure logged.
    Q_INVOKABLE void reorder(int oldIndex, int newIndex);
    QList<BleDevice*> getSelectedDevices() const;
    // One after another, in list order; then the selection is empty.
    QCoro::Task<> deleteSelectedDevices();

Q_SIGNALS:
    void selectionChanged();

private:
    void dropMissing();
    QStringList selectedIdsValue() const { return QStringList(m_selected.begin(), m_selected.end()); }

    // Tests replace the registry while a page may still hold this controller.
    const QList<BleDevice*>& registered() const;
    QPointer<DeviceManager> m_devices;
    QSet<QString> m_selected;
};

} // namespace quorvel
