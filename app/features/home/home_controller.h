#pragma once

#include "core/ble/ble_device.h"
#include "core/services/user_failure.h"
#include "features/home/home_page_mode.h"
#include "features/scan/permission_service.h"
#include "route/route_aware.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class EditableDeviceGridController;
class HomeSceneController;

// The home tab's controller: Bluetooth start-up once the tab is drawn, the
// page mode, deleting the edit-mode selection, and a new scene from a photo
// up to the creation page.
class HomeController : public QObject, public RouteAware {
    Q_OBJECT
    Q_PROPERTY(bool isBleReady READ isBleReady NOTIFY isBleReadyChanged)
    Q_PROPERTY(bool isBleInitializing READ isBleInitializing NOTIFY isBleInitializingChanged)
    Q_PROPERTY(int mode READ modeValue NOTIFY modeChanged)
    Q_PROPERTY(quorvel::BleDevice* currentDevice READ currentDevice NOTIFY currentDeviceChanged)
    Q_PROPERTY(QString pendingImageFile READ pendingImageFile NOTIFY colorSelectionChanged)
    Q_PROPERTY(QVariantList pendingColors READ pendingColorsValue NOTIFY colorSelectionChanged)
    Q_PROPERTY(int pendingKelvin READ pendingKelvin NOTIFY colorSelectionChanged)

public:
    // The two steps of starting Bluetooth; tests give their own.
    struct BleStartup {
        std::function<QCoro::Task<ScanPermissionStatus>()> checkScanStatus;
        std::function<QCoro::Task<bool>()> ensureBleReady;
        static BleStartup platform();
    };

    static constexpr int kMaxPictureSide = 360;
    static constexpr std::chrono::milliseconds kLibraryWarmUpDelay{800};
    static constexpr std::chrono::milliseconds kBleRetryDelay{1000};

    explicit HomeController(QObject* parent = nullptr);
    HomeController(BleStartup startup, QObject* parent = nullptr);
    ~HomeController() override;

    void onInit();
    void onClose();
    // The tab's first drawn frame: Bluetooth starts, and 800 ms later the
    // scene library warms up. Later calls do nothing.
    Q_INVOKABLE void onFirstFrame();

    void onPageShow() override;
    void onPageHide() override;
    Q_INVOKABLE void startScan();

    bool isBleReady() const { return m_isBleReady; }
    bool isBleInitializing() const { return m_isBleInitializing; }
    HomePageMode mode() const { return m_mode; }
    int modeValue() const { return int(m_mode); }
    // The header's slider sets brightness mode while dragged.
    Q_INVOKABLE void setModeValue(int mode);
    Q_INVOKABLE void setEditMode(bool editing);

    // Scenes first, then lights; the mode stays.
    QCoro::Task<> deleteSelectedItems();
    // The delete bar's tap: deleteSelectedItems without waiting.
    Q_INVOKABLE void deleteSelected();

    BleDevice* currentDevice() const;

    // Asks the page for a photo (imagePickRequested); the page answers with
    // imagePicked, or nothing when the user cancels.
    Q_INVOKABLE void pickImage();
    Q_INVOKABLE void imagePicked(const QUrl& file);
    // The page could not open its chooser (`error` says why): logged as a
    // picker failure, nothing else happens.
    Q_INVOKABLE void imagePickFailed(const QString& error);
    // The picked photo, decoded on a worker at most 360 × 360 into a private
    // file of the cache folder, then its colours and the dialog.
    QCoro::Task<> createSceneFromPicture(QString sourcePath);
    // Null with `error` set when the picture cannot be read or written, or
    // is too large to decode; a copy the cache folder refused also sets
    // `storage`. Touches no object: runs on a worker thread.
    static QString preparePicture(const QString& sourcePath, QString* error,
                                  std::optional<FailureKind>* storage = nullptr);
    // Deletes the picked-photo files an earlier run on this data folder left
    // in the cache folder (it quit with the colour dialog open), and those of
    // any folder older than a day; copies on other data folders may share
    // the cache folder. Only at start, before any photo of this run is
    // picked.
    static void removeLeftoverPictures();
    // Decoding a picture whose whole size is read first may take at most
    // this many pixels (four bytes each); formats that decode straight to a
    // smaller size may be larger, up to kMaxScaledSourcePixels.
    static constexpr qint64 kMaxWholeDecodePixels = 16LL * 1024 * 1024;
    static constexpr qint64 kMaxScaledSourcePixels = 256LL * 1024 * 1024;

    // The colour dialog's answers.
    Q_INVOKABLE void confirmColorSelection();
    Q_INVOKABLE void cancelColorSelection();
    const QString& pendingImageFile() const { return m_pendingImageFile; }
    const QList<QColor>& pendingColors() const { return m_pendingColors; }
    int pendingKelvin() const { return m_pendingKelvin; }

Q_SIGNALS:
    void isBleReadyChanged();
    void isBleInitializingChanged();
    void modeChanged();
    void currentDeviceChanged();
    void imagePickRequested();
    // Opens the colour dialog over the pending photo, colours and kelvin.
    void colorSelectionRequested();
    void colorSelectionChanged();
    void colorSelectionClosed();

private:
    QCoro::Task<> _initializeBle();
    void setBleInitializing(bool value);
    void setMode(HomePageMode mode);
    void _showCreateSceneDialog(const QString& file);
    QCoro::Task<> _extractColorsAndShowDialog(QString file);
    void _showColorSelectionDialog(const QString& file, const QList<QColor>& colors, int kelvin);
    void watchDevices();
    QVariantList pendingColorsValue() const;

    BleStartup m_startup;
    std::shared_ptr<HomeSceneController> m_homeSceneController;
    std::shared_ptr<EditableDeviceGridController> m_editableGridController;
    bool m_isBleReady = false;
    bool m_isBleInitializing = false;
    bool m_firstFrameSeen = false;
    bool m_attached = false;
    bool m_closed = false;
    HomePageMode m_mode = HomePageMode::normal;
    QString m_pendingImageFile;
    QList<QColor> m_pendingColors;
    int m_pendingKelvin = 4000;
    QList<QMetaObject::Connection> m_deviceConnections;
};

} // namespace quorvel
