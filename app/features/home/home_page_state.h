#pragma once

#include "core/ble/ble_device.h"
#include "features/home/home_controller.h"
#include "features/home/home_scene_controller.h"
#include "features/home/scene_global_controller.h"
#include "features/paired_device/editable_device_grid_controller.h"
#include "features/paired_device/paired_device_grid_controller.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QVariantList>

#include <memory>

namespace quorvel {

// What the home page shows of its controllers: the controllers themselves,
// whether the delete bar and the rhythm banner are shown, the rooms, and the
// page's own actions.
class HomePageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::HomeController* home READ home CONSTANT)
    Q_PROPERTY(quorvel::SceneGlobalController* header READ header CONSTANT)
    Q_PROPERTY(quorvel::HomeSceneController* scenes READ scenes CONSTANT)
    Q_PROPERTY(quorvel::EditableDeviceGridController* editGrid READ editGrid CONSTANT)
    Q_PROPERTY(quorvel::PairedDeviceGridController* grid READ grid CONSTANT)
    Q_PROPERTY(bool deleteBarShown READ deleteBarShown NOTIFY deleteBarShownChanged)
    Q_PROPERTY(bool rhythmBannerShown READ rhythmBannerShown NOTIFY rhythmBannerShownChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY devicesChanged)
    Q_PROPERTY(QString authSettingNotice READ authSettingNotice NOTIFY authSettingNoticeChanged)

public:
    explicit HomePageState(QObject* parent = nullptr);
    ~HomePageState() override;

    HomeController* home() const { return m_home.get(); }
    SceneGlobalController* header() const { return m_header.get(); }
    HomeSceneController* scenes() const { return m_scenes.get(); }
    EditableDeviceGridController* editGrid() const { return m_editGrid.get(); }
    PairedDeviceGridController* grid() const { return m_grid.get(); }

    bool deleteBarShown() const { return m_deleteBarShown; }
    bool shouldShowDeleteBar() const;
    bool rhythmBannerShown() const { return m_rhythmBannerShown; }
    int deviceCount() const;
    // Where and what to mend while an authentication constant in
    // protocol.ini is unusable (every light stays offline); empty otherwise.
    QString authSettingNotice() const;

    // Marks a build of the page for the launch metrics.
    Q_INVOKABLE void markBuild();
    // The stop action of the banner: the light's own microphone off on every
    // light that follows it, one after another without waiting.
    Q_INVOKABLE void stopAllActiveRhythms();
    // Only for a light that can be controlled now; otherwise logged.
    Q_INVOKABLE void openColorPicker(quorvel::BleDevice* device);
    Q_INVOKABLE void openScan();
    // The delete bar went away by itself.
    Q_INVOKABLE void deleteBarClosed();
    // The page's first frame on screen.
    Q_INVOKABLE void firstFrameDrawn();
    // The scenes title's tap, for the server-environment switch.
    Q_INVOKABLE void twoFingerTap();

Q_SIGNALS:
    void deleteBarShownChanged();
    void rhythmBannerShownChanged();
    void devicesChanged();
    void authSettingNoticeChanged();

private:
    void _syncDeleteSnackbar();
    void refreshRhythmBanner();
    void watchDevices();

    std::shared_ptr<HomeController> m_home;
    std::shared_ptr<SceneGlobalController> m_header;
    std::shared_ptr<HomeSceneController> m_scenes;
    std::shared_ptr<EditableDeviceGridController> m_editGrid;
    std::shared_ptr<PairedDeviceGridController> m_grid;
    bool m_deleteBarShown = false;
    bool m_syncScheduled = false;
    bool m_rhythmBannerShown = false;
    QList<QMetaObject::Connection> m_deviceWorkers;
};

} // namespace quorvel
