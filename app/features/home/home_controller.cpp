/*
 * Drives the home tab: Bluetooth start-up with retries, the page mode, deletion of selected scenes
 * and lights, and turning a picked photo into a new scene. A photo is decoded and downscaled on a
 * worker thread into a PNG copy in the cache folder. Its palette is then extracted and held as a
 * pending selection until confirmation navigates to the creation page or cancellation deletes the
 * copy. onInit must be called after construction. onClose undoes it once and is also called by the
 * destructor. Asynchronous steps check a QPointer to the controller after each await, because the
 * page may be disposed meanwhile.
 */
#include "features/home/home_controller.h"

#include "core/ble/ble_exceptions.h"
#include "core/ble/ble_utils.h"
#include "core/services/app_storage_path.h"
#include "core/database/database_errors.h"
#include "core/devices/device_manager.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "features/create_scene/scene_creation_controller.h"
#include "features/home/advanced_color_extractor.h"
#include "features/home/home_scene_controller.h"
#include "features/home/logged_task.h"
#include "features/paired_device/editable_device_grid_controller.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/scene_library_repository.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace quorvel {
namespace {

void log(const QString& line)
{
    AppLog::print(line);
}

// For example, opaque red prints ARGB(255,255,0,0).
QString argbLabel(const QColor& color)
{
    return QStringLiteral("ARGB(%1,%2,%3,%4)").arg(color.alpha()).arg(color.red()).arg(color.green()).arg(color.blue());
}

QString hslLabel(const QColor& color)
{
    const QColor hsl = color.toHsl();
    // An achromatic colour has a negative hue, which is printed as 0.0. Otherwise the 0–1 hue is
    // scaled to degrees, so 0.5 becomes 180.0.
    return QStringLiteral("HSL(%1,%2,%3)")
        .arg(hsl.hslHueF() < 0 ? 0.0 : hsl.hslHueF() * 360.0, 0, 'f', 1)
        .arg(hsl.hslSaturationF(), 0, 'f', 3)
        .arg(hsl.lightnessF(), 0, 'f', 3);
}

// A decoded photo may hold at most this much; larger pictures are refused
// before their pixels are allocated.
constexpr int kAllocationLimitMb = 64;

// Copies on other data folders may share the cache folder: a photo's copy is
// named for the data folder it was picked for, so that the start-up sweep
// takes only what a copy on this folder left.
QString picturePrefix()
{
    QString folder;
    try {
        // If the data folder cannot be found, the prefix has no digest. Every copy then matches
        // it, so the start-up sweep removes all of them.
        folder = AppStoragePath::getAppDirectory();
    } catch (const std::exception&) {
        return QStringLiteral("picked_photo_");
    }
    // The first 12 hex characters of the SHA-256 of the folder's absolute path are used, giving
    // "picked_photo_" plus 12 hex characters plus "_".
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(QDir(folder).absolutePath()), QCryptographicHash::Sha256).toHex().left(12);
    return QStringLiteral("picked_photo_") + QString::fromLatin1(digest) + QLatin1Char('_');
}

// A copy nobody has claimed for this long is no dialog's any more.
constexpr auto kForeignPictureAge = std::chrono::hours(24);

} // namespace

// The default start-up pairs the platform permission check with Bluetooth readiness. The second
// constructor accepts any other pair in their place.
HomeController::BleStartup HomeController::BleStartup::platform()
{
    return {
        [] { return PermissionService::createService().checkScanStatus(); },
        [] { return BleUtils::ensureBleReady(); },
    };
}

HomeController::HomeController(QObject* parent) : HomeController(BleStartup::platform(), parent) {}

HomeController::HomeController(BleStartup startup, QObject* parent) : QObject(parent), m_startup(std::move(startup))
{
    ServiceRegistry& registry = ServiceRegistry::instance();
    m_homeSceneController = registry.find<HomeSceneController>();
    m_editableGridController = registry.find<EditableDeviceGridController>();
    // Built now so that the strip's lazily registered controller exists from here on.
    registry.find<PairedDeviceGridController>();
}

HomeController::~HomeController()
{
    // onClose returns early once m_closed is set, so the destructor running after the registry
    // deleter has already closed does nothing more.
    onClose();
}

void HomeController::onInit()
{
    watchDevices();
    attachRouteObserver(QStringLiteral("HomeController"));
    // Detaching in onClose happens only when this flag shows that onInit attached.
    m_attached = true;
}

void HomeController::onClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // Only the manager's connection is held here. Each light's connection to currentDeviceChanged
    // is not in this list.
    for (const QMetaObject::Connection& connection : std::as_const(m_deviceConnections))
        disconnect(connection);
    m_deviceConnections.clear();
    if (m_attached) {
        m_attached = false;
        try {
            detachRouteObserver(QStringLiteral("HomeController"));
        } catch (const std::exception& error) {
            log(QStringLiteral("[HomeController] detach failed: ") + QString::fromUtf8(error.what()));
        }
    }
}

void HomeController::watchDevices()
{
    DeviceManager& devices = DeviceManager::instance();
    // The current light is the first connected one: any list or state change may move it.
    m_deviceConnections << connect(&devices, &DeviceManager::devicesChanged, this, [this] {
        for (BleDevice* device : DeviceManager::instance().devices())
            connect(device, &BleDevice::stateChanged, this, &HomeController::currentDeviceChanged, Qt::UniqueConnection);
        Q_EMIT currentDeviceChanged();
    });
    for (BleDevice* device : devices.devices())
        connect(device, &BleDevice::stateChanged, this, &HomeController::currentDeviceChanged, Qt::UniqueConnection);
}

void HomeController::onFirstFrame()
{
    // The first frame is handled once, and never after close.
    if (m_firstFrameSeen || m_closed)
        return;
    m_firstFrameSeen = true;
    _initializeBle();
    // The library snapshot warm-up is delayed by kLibraryWarmUpDelay after the first frame.
    singleShot(kLibraryWarmUpDelay, this, [] { SceneLibraryRepository::instance().warmUpLocalSnapshotInBackground(); });
}

void HomeController::onPageShow()
{
    log(QStringLiteral("[HomeController] onPageShow"));
    startScan();
}

void HomeController::onPageHide()
{
    log(QStringLiteral("[HomeController] onPageHide"));
}

// Once Bluetooth is ready, later page shows do nothing here. An initialisation already in progress
// is also skipped by _initializeBle's own guard.
void HomeController::startScan()
{
    if (!m_isBleReady)
        _initializeBle();
}

void HomeController::setBleInitializing(bool value)
{
    if (m_isBleInitializing == value)
        return;
    m_isBleInitializing = value;
    Q_EMIT isBleInitializingChanged();
}

QCoro::Task<> HomeController::_initializeBle()
{
    // The m_isBleInitializing flag keeps two initialisations from running at once.
    if (m_isBleInitializing || m_closed)
        co_return;
    setBleInitializing(true);
    QPointer<HomeController> self(this);
    bool failed = false;
    try {
        auto checking = m_startup.checkScanStatus();
        const ScanPermissionStatus status = co_await checking;
        // The controller may have been deleted while the permission check ran, so nothing of it
        // may be touched.
        if (!self)
            co_return;
        // Missing permission ends this attempt without a retry. Only a later startScan or first
        // frame tries again.
        if (!status.canScan) {
            log(QStringLiteral("蓝牙初始化跳过: canScan=false isPermanentlyDenied=")
                + (status.hasPermanentlyDenied ? QStringLiteral("true") : QStringLiteral("false")));
            setBleInitializing(false);
            co_return;
        }
        auto readying = m_startup.ensureBleReady();
        co_await readying;
        if (!self)
            co_return;
        // Once set, the ready flag is never cleared here.
        if (!m_isBleReady) {
            m_isBleReady = true;
            Q_EMIT isBleReadyChanged();
        }
    } catch (...) {
        if (!self)
            co_return;
        log(QStringLiteral("蓝牙初始化失败: ") + describeError(std::current_exception()));
        failed = true;
    }
    // m_isBleInitializing stays true until the retry fires, so startScan calls made in between
    // return at once. The retry clears the flag and then re-enters.
    if (failed) {
        // Tried again for as long as it fails, while the controller lives.
        singleShot(kBleRetryDelay, this, [this] {
            setBleInitializing(false);
            _initializeBle();
        });
        co_return;
    }
    setBleInitializing(false);
}

void HomeController::setMode(HomePageMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void HomeController::setModeValue(int mode)
{
    // Integers from QML outside the range from normal to brightness are ignored rather than cast
    // into the enum.
    if (mode < int(HomePageMode::normal) || mode > int(HomePageMode::brightness))
        return;
    setMode(HomePageMode(mode));
}

// Leaving edit mode always returns to normal, even from brightness mode, and clears both the
// lights' and the scenes' selections.
void HomeController::setEditMode(bool editing)
{
    log(QStringLiteral("[HomeController] setEditMode ") + (editing ? QStringLiteral("true") : QStringLiteral("false")));
    setMode(editing ? HomePageMode::editing : HomePageMode::normal);
    if (!editing) {
        if (m_editableGridController)
            m_editableGridController->clearSelection();
        if (m_homeSceneController)
            m_homeSceneController->clearSelection();
    }
}

// Scenes are deleted before lights. If the scene deletion throws, the lights are not deleted and
// the error reaches the caller.
QCoro::Task<> HomeController::deleteSelectedItems()
{
    // The controllers are held: the page may close while the deletes run.
    std::shared_ptr<HomeSceneController> scenes = m_homeSceneController;
    std::shared_ptr<EditableDeviceGridController> lights = m_editableGridController;
    if (scenes) {
        auto deleting = scenes->deleteSelectedScenes();
        co_await deleting;
    }
    if (lights) {
        auto deleting = lights->deleteSelectedDevices();
        co_await deleting;
    }
}

void HomeController::deleteSelected()
{
    // This is QML's entry point: the task is handed to reportFailure with a label.
    reportFailure(deleteSelectedItems(), QStringLiteral("[HomeController] deleteSelectedItems"));
}

BleDevice* HomeController::currentDevice() const
{
    return DeviceManager::instance().getCurrentDevice();
}

void HomeController::pickImage()
{
    Q_EMIT imagePickRequested();
}

void HomeController::imagePickFailed(const QString& error)
{
    log(QStringLiteral("Error selecting image: ") + error);
}

void HomeController::imagePicked(const QUrl& file)
{
    // A non-local URL is passed on as its string form. An empty path is ignored.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty())
        return;
    // A picture that cannot be used is logged and the user told why, in a
    // sentence: it does not decode, or its copy could not be written.
    [](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            log(QStringLiteral("Error selecting image: ") + describeError(error));
            // Failures classified as other get the generic unreadable-image message. Storage
            // failures get their own sentence.
            const FailureKind kind = UserFailure::classify(error);
            AppSnackbar::instance().showError(kind == FailureKind::other
                                                  ? quorvel::tr(QStringLiteral("feedback_image_unreadable"))
                                                  : UserFailure::sentence(kind));
        }
    }(createSceneFromPicture(path));
}

// This runs on a worker thread. It returns the path of the PNG copy, or an empty string with error
// set. storage is filled only when the cache folder or the copy fails, so decode failures later
// reach the user as an unreadable picture.
QString HomeController::preparePicture(const QString& sourcePath, QString* error, std::optional<FailureKind>* storage)
{
    QImageReader reader(sourcePath);
    reader.setAutoTransform(true);
    // The limit is in megabytes, so read() fails for an image whose decoded buffer would exceed 64
    // MB.
    reader.setAllocationLimit(kAllocationLimitMb);
    // The size comes from the header: a picture too large to decode is
    // refused before any of its pixels are read.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        *error = QStringLiteral("cannot read the picture's size: ") + reader.errorString();
        return {};
    }
    const qint64 pixels = qint64(size.width()) * size.height();
    const bool scalesWhileDecoding = reader.supportsOption(QImageIOHandler::ScaledSize);
    // Readers that can scale while decoding are allowed a larger source than those that must
    // decode the whole picture first.
    if (pixels > (scalesWhileDecoding ? kMaxScaledSourcePixels : kMaxWholeDecodePixels)) {
        *error = QStringLiteral("picture too large to decode: %1 x %2").arg(size.width()).arg(size.height());
        return {};
    }
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        reader.setScaledSize(size.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) {
        *error = reader.errorString();
        return {};
    }
    // Formats that cannot scale while decoding are scaled afterwards.
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
        image = image.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = QStringLiteral("no cache folder");
        if (storage)
            *storage = UserFailure::storageKindOf(QFileInfo(folder).absolutePath());
        return {};
    }
    // Readable by this user only; the creation page reads it by name.
    QTemporaryFile file(folder + QLatin1Char('/') + picturePrefix() + QStringLiteral("XXXXXX.png"));
    // The copy outlives the QTemporaryFile object, because the creation page opens it later by
    // name.
    file.setAutoRemove(false);
    if (!file.open() || !image.save(&file, "PNG") || !file.flush()) {
        *error = QStringLiteral("cannot write the picture's copy: ") + file.errorString();
        if (storage)
            *storage = UserFailure::storageKindOf(folder);
        // A partly written copy is deleted so the sweep need not find it.
        file.remove();
        return {};
    }
    // The file is closed so the data is complete before the name is handed on.
    file.close();
    return file.fileName();
}

// This removes the cache folder's leftover photo copies: all of this data folder's own copies,
// whatever their age, and any other copy last modified more than 24 hours ago.
void HomeController::removeLeftoverPictures()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    // This folder's own (no copy on it runs but this one), and any other
    // that has lain unclaimed for a day.
    const QString own = picturePrefix();
    // File times are the wall clock's.
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-std::chrono::seconds(kForeignPictureAge).count());
    int removed = 0;
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("picked_photo_*.png")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // A foreign copy modified 3 hours ago is kept. One from 30 hours ago, or any copy with
        // this folder's prefix, is removed.
        if (!entry.fileName().startsWith(own) && entry.lastModified() >= stale)
            continue;
        // Only successful removals are counted.
        removed += QFile::remove(entry.filePath()) ? 1 : 0;
    }
    if (removed > 0)
        log(QStringLiteral("[HomeController] Removed %1 picked photo(s) left by an earlier run").arg(removed));
}

QCoro::Task<> HomeController::createSceneFromPicture(QString sourcePath)
{
    struct Prepared {
        QString file;
        QString error;
        std::optional<FailureKind> storage;
    };
    // Decoding takes long enough to stall the window: a worker does it.
    QFuture<Prepared> preparing = QtConcurrent::run([sourcePath] {
        Prepared prepared;
        prepared.file = preparePicture(sourcePath, &prepared.error, &prepared.storage);
        return prepared;
    });
    QPointer<HomeController> self(this);
    const Prepared prepared = co_await preparing;
    // With the controller gone, no dialog will claim the copy, so it is deleted here.
    if (!self) {
        if (!prepared.file.isEmpty())
            QFile::remove(prepared.file);
        co_return;
    }
    const QString file = prepared.file;
    // A storage failure becomes a StorageWriteError so that imagePicked's wrapper can show the
    // storage sentence. Anything else becomes a runtime_error.
    if (file.isEmpty() && prepared.storage)
        throw StorageWriteError(*prepared.storage, prepared.error);
    if (file.isEmpty())
        throw std::runtime_error(prepared.error.toStdString());
    // A stale creation controller is dropped before extraction, so the new photo gets a new one.
    _showCreateSceneDialog(file);
    auto extracting = _extractColorsAndShowDialog(file);
    co_await extracting;
}

void HomeController::_showCreateSceneDialog(const QString& file)
{
    Q_UNUSED(file);
    ServiceRegistry& registry = ServiceRegistry::instance();
    // An earlier creation page's controller would answer for the new photo.
    if (registry.isRegistered<SceneCreationController>())
        registry.remove<SceneCreationController>();
}

// Every failure, including an empty palette, is caught here. It is logged and the copy deleted,
// and nothing is rethrown to imagePicked's wrapper, so the user sees no message for it.
QCoro::Task<> HomeController::_extractColorsAndShowDialog(QString file)
{
    QPointer<HomeController> self(this);
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        log(QStringLiteral("[HomeController] extracting %1 (%2 bytes)").arg(file).arg(QFileInfo(file).size()));
        auto extracting = AdvancedColorExtractor::extractScenePaletteFromFile(file);
        const ExtractedScenePalette palette = co_await extracting;
        if (palette.colors.isEmpty())
            throw StateError(QStringLiteral("AdvancedColorExtractor returned no colors"));
        // If the page closed during extraction, the dialog is not opened.
        if (!self)
            co_return;
        log(QStringLiteral("[HomeController] rawKelvin=%1 rawMired=%2 normalizedKelvin=%3 in %4 ms, %5 colours")
                .arg(palette.rawKelvin)
                .arg(palette.rawMired)
                .arg(palette.normalizedKelvin)
                .arg(elapsed.elapsed())
                .arg(palette.colors.size()));
        for (const QColor& color : palette.colors)
            log(QStringLiteral("[HomeController] ") + argbLabel(color) + QLatin1Char(' ') + hslLabel(color));
        _showColorSelectionDialog(file, palette.colors, palette.normalizedKelvin);
    } catch (...) {
        log(QStringLiteral("颜色提取失败: ") + describeError(std::current_exception()));
        QFile::remove(file);
    }
}

void HomeController::_showColorSelectionDialog(const QString& file, const QList<QColor>& colors, int kelvin)
{
    // The copy stays owned by the pending selection until confirm hands it to the creation page or
    // cancel deletes it.
    m_pendingImageFile = file;
    m_pendingColors = colors;
    m_pendingKelvin = kelvin;
    // colorSelectionChanged refreshes the bound colours before colorSelectionRequested opens the
    // dialog.
    Q_EMIT colorSelectionChanged();
    Q_EMIT colorSelectionRequested();
}

void HomeController::confirmColorSelection()
{
    // With nothing pending, a repeated confirm does nothing.
    if (m_pendingImageFile.isEmpty())
        return;
    const QVariantMap arguments{
        {QStringLiteral("imageFile"), m_pendingImageFile},
        {QStringLiteral("colors"), QVariant::fromValue(m_pendingColors)},
        {QStringLiteral("colorTemperature"), m_pendingKelvin},
    };
    // The file is not deleted here, because the creation page reads it from the arguments. The
    // kelvin is left as is and overwritten by the next photo.
    m_pendingImageFile.clear();
    m_pendingColors.clear();
    Q_EMIT colorSelectionChanged();
    Q_EMIT colorSelectionClosed();
    if (auto navigator = ServiceRegistry::instance().find<AppNavigator>())
        navigator->pushNamed(QStringLiteral("/finish-create-scene"), arguments);
}

void HomeController::cancelColorSelection()
{
    // No page will read the copy, so it is deleted. The closed signal is emitted even when nothing
    // was pending.
    if (!m_pendingImageFile.isEmpty())
        QFile::remove(m_pendingImageFile);
    m_pendingImageFile.clear();
    m_pendingColors.clear();
    Q_EMIT colorSelectionChanged();
    Q_EMIT colorSelectionClosed();
}

QVariantList HomeController::pendingColorsValue() const
{
    QVariantList list;
    // Each QColor is wrapped in a QVariant for QML.
    for (const QColor& color : m_pendingColors)
        list.append(color);
    return list;
}

} // namespace quorvel

#include "moc_home_controller.cpp"
