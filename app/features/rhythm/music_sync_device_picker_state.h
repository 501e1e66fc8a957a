#pragma once

#include "core/ble_protocol/payload_enums.h"
#include "core/color/xyy_color.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace quorvel {

class BleDevice;
class SceneViewModel;

// The light picker sheet of the Rhythm page: up to three connected lights
// that take rhythm frames. While it is open every light it may pick shows
// blue when picked and pink when not, so the user sees which lamp is which;
// closing gives every light it recoloured its scene, temperature, colours and
// power back.
class MusicSyncDevicePickerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList devices READ deviceList NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool canEditLayout READ canEditLayout NOTIFY changed)
public:
    static constexpr int kMaxSelected = 3;
    static const QColor kPickedColor;
    static const QColor kOtherColor;

    explicit MusicSyncDevicePickerState(QObject* parent = nullptr);
    ~MusicSyncDevicePickerState() override;

    // Reads the light list once and keeps the given ids that may still be picked.
    Q_INVOKABLE void open(const QStringList& selectedIds);
    // After the sheet's first frame: every pickable light shows its colour.
    Q_INVOKABLE void previewDevices();
    Q_INVOKABLE void tap(const QString& id);
    // The confirmed choice, in list order; empty when the action is not possible.
    Q_INVOKABLE QStringList finish(bool editLayout) const;
    // Gives every recoloured light its state back.
    Q_INVOKABLE void close();

    QStringList confirmedSelectedIds() const;
    bool hasConnectedSelectedDevice() const;
    int selectedCount() const { return int(m_selectedIds.size()); }
    bool canSave() const { return !confirmedSelectedIds().isEmpty(); }
    bool canEditLayout() const { return canSave() && hasConnectedSelectedDevice(); }
    QVariantList deviceList() const;
    bool isSelected(const QString& id) const { return m_selectedIds.contains(id); }

Q_SIGNALS:
    void changed();

private:
    struct Snapshot {
        QPointer<BleDevice> device;
        std::optional<QList<XYYColor>> colors;
        std::optional<LightMode> mode;
        QPointer<SceneViewModel> scene;
        std::optional<int> temperature;
        double brightness = 1.0;
        bool power = false;
    };

    void snapshot(BleDevice* device);
    void restore(const Snapshot& snapshot);
    void watch();

    QList<QPointer<BleDevice>> m_available;
    QSet<QString> m_selectedIds;
    QHash<QString, Snapshot> m_snapshots;
    QList<QMetaObject::Connection> m_watches;
};

}  // namespace quorvel
