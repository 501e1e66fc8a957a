#pragma once

#include "core/ble/ble_device.h"
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace quorvel {

class DeviceConnectionSnapshotObservable;

// What a light tile reads of its light, kept current: the connection
// snapshot (watched again when the store replaces its observable), the lock
// by the light's own microphone, on/off, the brightness mask and the colours
// the content is drawn in. The live tile sets `animated`, which never shows
// a locked light as on.
class DeviceTileModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::BleDevice* device READ device WRITE setDevice NOTIFY deviceChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY changed)
    Q_PROPERTY(bool canControl READ canControl NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool rhythm READ rhythm NOTIFY changed)
    Q_PROPERTY(bool isOn READ isOn NOTIFY changed)
    Q_PROPERTY(bool powerOn READ powerOn NOTIFY changed)
    Q_PROPERTY(double maskOpacity READ maskOpacity NOTIFY changed)
    Q_PROPERTY(int maskAlpha READ maskAlpha NOTIFY changed)
    Q_PROPERTY(QVariantList colors READ colorsValue NOTIFY changed)
    Q_PROPERTY(QVariantList tileColors READ tileColorsValue NOTIFY changed)
    Q_PROPERTY(QColor contentColor READ contentColor NOTIFY changed)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY changed)
    Q_PROPERTY(QColor nameColor READ nameColor NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QObject* sceneViewModel READ sceneViewModel NOTIFY changed)

public:
    // Shown on a tile while the light follows its own microphone.
    static QString syncEnabledText();
    static constexpr QRgb kFallbackFirst = 0xFF2196F3;
    static constexpr QRgb kFallbackSecond = 0xFF9C27B0;

    explicit DeviceTileModel(QObject* parent = nullptr);
    ~DeviceTileModel() override;

    BleDevice* device() const { return m_device; }
    void setDevice(BleDevice* device);
    bool animated() const { return m_animated; }
    void setAnimated(bool animated);

    bool canControl() const { return m_canControl; }
    const QString& statusText() const { return m_statusText; }
    bool rhythm() const { return m_rhythm; }
    bool isOn() const { return m_isOn; }
    bool powerOn() const { return m_powerOn; }
    double maskOpacity() const { return m_maskOpacity; }
    int maskAlpha() const { return int(m_maskOpacity * 255); }
    const QList<QColor>& colors() const { return m_colors; }
    // The colours the tile's gradient uses: on the static tile never fewer
    // than two (the fallback pair for none, one doubled); on the live tile
    // the light's own.
    const QList<QColor>& tileColors() const { return m_tileColors; }
    QColor contentColor() const { return m_contentColor; }
    QColor iconColor() const { return m_iconColor; }
    QColor nameColor() const { return m_nameColor; }
    QColor statusColor() const { return m_statusColor; }
    QString statusLine() const { return m_rhythm ? syncEnabledText() : m_statusText; }
    QObject* sceneViewModel() const;

    // Black over colours lighter than half, white otherwise.
    static QColor contrastColor(const QColor& background);
    static double relativeLuminance(const QColor& color);
    static QList<QColor> withTwoColors(const QList<QColor>& colors);

    // Switches the light to the opposite of its power flag, when it can be
    // controlled. Returns at once.
    Q_INVOKABLE void togglePower();

Q_SIGNALS:
    void deviceChanged();
    void changed();

private:
    void watchSnapshot();
    void refresh();
    QVariantList colorsValue() const;
    QVariantList tileColorsValue() const;

    QPointer<BleDevice> m_device;
    QPointer<DeviceConnectionSnapshotObservable> m_snapshot;
    std::vector<QMetaObject::Connection> m_watchers;
    QMetaObject::Connection m_snapshotWatcher;
    QMetaObject::Connection m_snapshotGone;
    bool m_animated = false;
    bool m_canControl = false;
    QString m_statusText;
    bool m_rhythm = false;
    bool m_isOn = false;
    bool m_powerOn = false;
    double m_maskOpacity = 0;
    QList<QColor> m_colors;
    QList<QColor> m_tileColors;
    QColor m_contentColor{Qt::white};
    QColor m_iconColor{Qt::white};
    QColor m_nameColor{Qt::white};
    QColor m_statusColor{Qt::white};
    QPointer<QObject> m_scene;
};

} // namespace quorvel
