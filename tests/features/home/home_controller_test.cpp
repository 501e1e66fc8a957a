// The home controller: Bluetooth start-up after the first frame and on every
// return to "/home", the page mode with the delete bar, deleting the
// selection against the database, a scene from a photo up to the creation
// page, and the rhythm banner.
#include "home_test_support.h"

#include "core/ble/ble_device_abilities.h"
#include "core/services/app_snackbar.h"
#include "core/services/user_failure.h"
#include "l10n/translator.h"
#include "core/registries/image_palette_extraction.h"
#include "features/create_scene/scene_creation_controller.h"
#include "features/home/advanced_color_extractor.h"
#include "features/home/home_page_state.h"
#include "core/ble/ble_exceptions.h"
#include "route/app_navigator.h"
#include "support/driven_time.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThreadPool>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// ---- Start-up ----

struct StartupCase {
    const char* name;
    bool canScan;
    int failures;
    // What happens after the first frame and one later return to "/home".
    int expectedChecks;
    int expectedReadies;
    bool expectedReady;
};

class HomeStartup : public HomeFixture, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(HomeStartup, FirstFrameThenReturnsToHome)
{
    const StartupCase& c = GetParam();
    ble.canScan = c.canScan;
    ble.failuresLeft = c.failures;
    openHome();
    EXPECT_EQ(ble.checks, 0) << "nothing before the first frame";
    home->onFirstFrame();
    // A second start while the first runs is ignored.
    home->startScan();
    EXPECT_EQ(ble.checks, 1);
    DrivenTime{clock, settle, 10ms}.runFor(1500ms);
    // Returning to "/home" tries again only while not ready.
    const AppRoute homeRoute{1, QStringLiteral("/home"), {}};
    observer->didPop(AppRoute{2, QStringLiteral("/scan"), {}}, &homeRoute);
    DrivenTime{clock, settle, 10ms}.runFor(100ms);
    EXPECT_EQ(ble.checks, c.expectedChecks);
    EXPECT_EQ(ble.readies, c.expectedReadies);
    EXPECT_EQ(home->isBleReady(), c.expectedReady);
    EXPECT_FALSE(home->isBleInitializing());
}

INSTANTIATE_TEST_SUITE_P(Cases, HomeStartup,
                         ::testing::Values(
                             // Not allowed: skipped, and tried again on the return.
                             StartupCase{"NotAllowed", false, 0, 2, 0, false},
                             // Allowed: ready once, the return changes nothing.
                             StartupCase{"Allowed", true, 0, 1, 1, true},
                             // A failure is retried 1 s later.
                             StartupCase{"FailsOnce", true, 1, 2, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeFixture, TheRetryEndsWithTheController)
{
    ble.failuresLeft = 100;
    openHome();
    home->onFirstFrame();
    DrivenTime{clock, settle, 10ms}.runFor(2100ms);
    EXPECT_EQ(ble.checks, 3);
    ServiceRegistry::instance().remove<HomeController>();
    home.reset();
    settle();
    DrivenTime{clock, settle, 10ms}.runFor(3000ms);
    EXPECT_EQ(ble.checks, 3);
    EXPECT_GE(logs.count(QStringLiteral("蓝牙初始化失败: ")), 3);
}

TEST_F(HomeFixture, SkippedStartLogsThePermission)
{
    ble.canScan = false;
    openHome();
    home->onFirstFrame();
    DrivenTime{clock, settle, 10ms}.runFor(100ms);
    EXPECT_EQ(logs.count(QStringLiteral("蓝牙初始化跳过: canScan=false isPermanentlyDenied=false")), 1);
}

// ---- Page mode, delete bar and deletion ----

TEST_F(HomeFixture, TheDeleteBarFollowsTheModeAndTheSelections)
{
    addMockLight(QStringLiteral("mock-a"));
    addMockLight(QStringLiteral("mock-b"));
    const SceneModel scene = addScene(10, QStringLiteral("Dawn"), {QColor(255, 0, 0), QColor(0, 0, 255)});
    openHome();
    HomePageState page;
    auto shown = [&] {
        settle();
        return page.deleteBarShown();
    };

    home->setEditMode(true);
    EXPECT_FALSE(shown()) << "edit mode with nothing selected";
    sceneRow->toggleSceneSelection(scene.id());
    EXPECT_TRUE(shown());
    sceneRow->toggleSceneSelection(scene.id());
    EXPECT_FALSE(shown());
    editGrid->toggleDeviceSelection(DeviceManager::instance().devices().first());
    sceneRow->toggleSceneSelection(scene.id());
    EXPECT_TRUE(shown());

    home->setEditMode(false);
    EXPECT_FALSE(shown());
    EXPECT_EQ(home->mode(), HomePageMode::normal);
    EXPECT_EQ(sceneRow->selectedCount(), 0);
    EXPECT_EQ(editGrid->selectedCount(), 0);

    // Entering again keeps nothing from before; brightness mode shows no bar.
    home->setModeValue(int(HomePageMode::brightness));
    EXPECT_FALSE(shown());
}

TEST_F(HomeFixture, DeletingTheSelectionRemovesScenesThenLightsAndStaysInEditMode)
{
    BleDevice* a = addMockLight(QStringLiteral("mock-a"));
    addMockLight(QStringLiteral("mock-b"));
    const SceneModel dawn = addScene(10, QStringLiteral("Dawn"), {QColor(255, 0, 0), QColor(0, 0, 255)});
    addScene(11, QStringLiteral("Dusk"), {QColor(255, 120, 0), QColor(80, 0, 200)});
    openHome();
    home->setEditMode(true);
    sceneRow->toggleSceneSelection(dawn.id());
    editGrid->toggleDeviceSelection(a);

    // The order is seen from the registries' change signals.
    QStringList order;
    QObject::connect(&scenes, &SceneManager::scenesChanged, [&] { order << "scenes"; });
    QObject::connect(&DeviceManager::instance(), &DeviceManager::devicesChanged, [&] { order << "lights"; });
    run(home->deleteSelectedItems());

    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), "scenes");
    EXPECT_EQ(order.last(), "lights");
    EXPECT_EQ(home->mode(), HomePageMode::editing);
    EXPECT_EQ(storedDeviceIds(), QStringList{QStringLiteral("mock-b")});
    SceneManager reloaded;
    reloaded.initialize(database.db());
    ASSERT_EQ(reloaded.scenes().size(), 1);
    EXPECT_EQ(reloaded.scenes().first().name(), QStringLiteral("Dusk"));
    EXPECT_EQ(sceneRow->selectedCount(), 0);
    EXPECT_EQ(editGrid->selectedCount(), 0);
}

// ---- A scene from a photo ----

class FixedExtraction : public ImagePaletteExtraction {
public:
    QCoro::Task<ImagePalette> extract(QString path, int maxColors) override
    {
        paths << path;
        lastMax = maxColors;
        co_return palette;
    }
    ImagePalette palette;
    QStringList paths;
    int lastMax = 0;
};

class PhotoFlow : public HomeFixture {
protected:
    PhotoFlow()
    {
        ServiceRegistry::instance().put<ImagePaletteExtraction>(extraction);
        navigator = std::make_shared<AppNavigator>(
            QList<RoutePage>{{QStringLiteral("/"), {}, nullptr}, {QStringLiteral("/finish-create-scene"), {}, nullptr}},
            std::vector<NavigatorObserver*>{});
        ServiceRegistry::instance().put<AppNavigator>(navigator);
        navigator->pushNamed(QStringLiteral("/"));
        openHome();
    }

    QString photo(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        const QString path = dirs.appDataDir() + QStringLiteral("/photo.jpg");
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Picks the photo and lets the flow run to its dialog (or its end).
    void pick(const QString& path)
    {
        home->imagePicked(QUrl::fromLocalFile(path));
        // The picture is decoded on a worker; its answer then comes back
        // to this thread.
        QThreadPool::globalInstance()->waitForDone();
        settle();
    }

    std::shared_ptr<FixedExtraction> extraction = std::make_shared<FixedExtraction>();
    std::shared_ptr<AppNavigator> navigator;
};

TEST(AdvancedColorExtractorKelvin, MiredDecidesElseTheRawKelvinSanitised)
{
    struct Case {
        double kelvin, mired;
        int expected;
    };
    for (const Case& c : {Case{0, 200, 5000}, Case{2700.4, 0, 2700}, Case{20000, 0, 6500}, Case{500, 0, 1000},
                          Case{3000, 1e-9, 6500}, Case{std::nan(""), 0, 4000}})
        EXPECT_EQ(AdvancedColorExtractor::normalizedKelvin(c.kelvin, c.mired), c.expected)
            << c.kelvin << " K, " << c.mired << " mired";
}

TEST_F(PhotoFlow, ThePhotoIsShrunkIntoAPrivateFileAndItsColoursOpenTheDialog)
{
    extraction->palette = {{QColor(255, 0, 0, 10), QColor(0, 255, 0)}, 3100, 200, 0.7};
    QSignalSpy dialog(home.get(), &HomeController::colorSelectionRequested);
    pick(photo(1200, 800));

    ASSERT_EQ(dialog.count(), 1);
    EXPECT_EQ(extraction->lastMax, 5);
    const QString file = home->pendingImageFile();
    EXPECT_NE(file, dirs.appDataDir() + "/photo.jpg");
    EXPECT_EQ(extraction->paths, QStringList{file});
    const QImage shrunk(file);
    EXPECT_EQ(shrunk.size(), QSize(360, 240));
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFileDevice::Permissions());
    // Opaque colours; kelvin from mired 200.
    EXPECT_EQ(home->pendingColors(), (QList<QColor>{QColor(255, 0, 0), QColor(0, 255, 0)}));
    EXPECT_EQ(home->pendingKelvin(), 5000);

    home->confirmColorSelection();
    ASSERT_EQ(navigator->currentRoute(), QStringLiteral("/finish-create-scene"));
    const QVariantMap arguments = navigator->stack().last().arguments;
    EXPECT_EQ(arguments.value("imageFile").toString(), file);
    EXPECT_EQ(arguments.value("colors").value<QList<QColor>>(), (QList<QColor>{QColor(255, 0, 0), QColor(0, 255, 0)}));
    EXPECT_EQ(arguments.value("colorTemperature").toInt(), 5000);
}

TEST_F(PhotoFlow, FailuresAreOnlyLogged)
{
    QSignalSpy dialog(home.get(), &HomeController::colorSelectionRequested);
    // An empty palette.
    pick(photo(100, 100));
    EXPECT_EQ(logs.count(QStringLiteral("颜色提取失败: ")), 1);
    EXPECT_EQ(logs.count(QStringLiteral("Native color extraction returned an empty palette")), 1);
    // A file that cannot be decoded.
    QFile broken(dirs.appDataDir() + QStringLiteral("/broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    pick(broken.fileName());
    EXPECT_EQ(logs.count(QStringLiteral("Error selecting image: ")), 1);
    // No package to extract with.
    ServiceRegistry::instance().remove<ImagePaletteExtraction>();
    pick(photo(100, 100));
    EXPECT_EQ(logs.count(QStringLiteral("颜色提取失败: ")), 2);
    EXPECT_EQ(dialog.count(), 0);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
}

// A picture whose header gives a size too large to decode is refused from
// its header alone, with the reason in the log; so is a file with no
// readable header. Neither reaches the extractor.
TEST_F(PhotoFlow, APictureTooLargeOrWithoutAHeaderIsRefusedBeforeDecoding)
{
    // A real PNG whose header claims 20000 x 20000 (its one row of data is
    // never reached).
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(small.save(&buffer, "PNG"));
    }
    // IHDR: length at 8, type at 12, width at 16, height at 20, CRC at 29.
    const auto putBigEndian = [&png](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((value >> (24 - 8 * i)) & 0xff);
    };
    putBigEndian(16, 20000);
    putBigEndian(20, 20000);
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    putBigEndian(29, ~crc);
    const QString huge = dirs.appDataDir() + QStringLiteral("/huge.png");
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    ASSERT_EQ(QImageReader(huge).size(), QSize(20000, 20000));

    QSignalSpy dialog(home.get(), &HomeController::colorSelectionRequested);
    pick(huge);
    EXPECT_EQ(logs.count(QStringLiteral("Error selecting image: picture too large to decode: 20000 x 20000")), 1);

    QFile text(dirs.appDataDir() + QStringLiteral("/notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();
    pick(text.fileName());
    EXPECT_EQ(logs.count(QStringLiteral("Error selecting image: cannot read the picture's size")), 1);

    EXPECT_TRUE(extraction->paths.isEmpty());
    EXPECT_EQ(dialog.count(), 0);
    EXPECT_TRUE(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                    .entryList({QStringLiteral("picked_photo_*")})
                    .isEmpty());
}

// The picture's copy refused by the cache folder (here a file stands where
// the folder goes): the user is told the store failed, not that the
// picture is damaged.
TEST_F(PhotoFlow, ACopyTheCacheRefusesIsToldAsAStorageFailure)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir(cache).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cache).path()));
    QFile blocker(cache);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy told(&AppSnackbar::instance(), &AppSnackbar::requested);
    QSignalSpy dialog(home.get(), &HomeController::colorSelectionRequested);
    pick(photo(100, 100));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0][1].toString(), UserFailure::sentence(FailureKind::storageFailed));
    EXPECT_NE(told[0][1].toString(), quorvel::tr(QStringLiteral("feedback_image_unreadable")));
    EXPECT_EQ(logs.count(QStringLiteral("Error selecting image: no cache folder")), 1);
    EXPECT_EQ(dialog.count(), 0);
    QFile::remove(cache);
}

// Copies on other data folders may share the cache folder: the start-up
// sweep takes the photos an earlier run on this folder left, and of the
// others only those unclaimed for a day.
TEST_F(PhotoFlow, TheStartSweepTakesThisFoldersLeftoversAndOnlyDayOldOthers)
{
    QString error;
    const QString source = photo(40, 30);
    const QString own = HomeController::preparePicture(source, &error);
    ASSERT_FALSE(own.isEmpty()) << error.toStdString();
    // A copy on another home has its colour dialog open on this one.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dirs.root() + QStringLiteral("/other-home")));
    const QString others = HomeController::preparePicture(source, &error);
    qputenv("XDG_DATA_HOME", dataHome);
    ASSERT_FALSE(others.isEmpty()) << error.toStdString();

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/');
    const auto leftover = [](const QString& path, int daysOld) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write("png");
        file.flush(); // a write at close would stamp the time again
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
    };
    const QString othersOld = cache + QFileInfo(others).fileName().replace(QStringLiteral(".png"), QStringLiteral("x.png"));
    leftover(othersOld, 2);
    leftover(cache + QStringLiteral("picked_photo_Ab12Cd.png"), 2); // named for no folder
    leftover(cache + QStringLiteral("picked_photo_Ef34Gh.png"), 0);

    HomeController::removeLeftoverPictures();
    EXPECT_FALSE(QFile::exists(own)) << "this folder's earlier run left it";
    EXPECT_TRUE(QFile::exists(others)) << "another copy is reading it";
    EXPECT_FALSE(QFile::exists(othersOld));
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral("picked_photo_Ab12Cd.png")));
    EXPECT_TRUE(QFile::exists(cache + QStringLiteral("picked_photo_Ef34Gh.png")));
}

TEST_F(PhotoFlow, AMissingFileFailsTheExtractor)
{
    auto outcome = runTask(AdvancedColorExtractor::extractScenePaletteFromFile(dirs.appDataDir() + "/gone.png"));
    settle();
    ASSERT_TRUE(outcome->error);
    EXPECT_NE(describeError(outcome->error).indexOf(QStringLiteral("图像文件不存在: ")), -1);
    EXPECT_TRUE(extraction->paths.isEmpty());
}

TEST_F(PhotoFlow, AnEarlierCreationControllerIsReplacedBeforeTheDialog)
{
    extraction->palette = {{QColor(10, 20, 30), QColor(40, 50, 60)}, 4000, 0, 1};
    SceneCreationArguments earlier;
    earlier.colors = {QColor(1, 2, 3)};
    ServiceRegistry::instance().put<SceneCreationController>(
        closingController(new SceneCreationController(*grid, saver, earlier)));
    bool registeredAtDialog = true;
    QObject::connect(home.get(), &HomeController::colorSelectionRequested,
                     [&] { registeredAtDialog = ServiceRegistry::instance().isRegistered<SceneCreationController>(); });
    pick(photo(50, 50));
    EXPECT_FALSE(registeredAtDialog);
    home->cancelColorSelection();
    EXPECT_TRUE(home->pendingImageFile().isEmpty());
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
}

// ---- The rhythm banner ----

TEST_F(HomeWithLights, TheBannerShowsWhileALightFollowsItsMicrophoneAndItsStopEndsThat)
{
    openHome();
    HomePageState page;
    EXPECT_FALSE(page.rhythmBannerShown());
    for (int i : {0, 2}) {
        devices[std::size_t(i)]->capabilities()->markDeviceMicrophoneSupported();
        devices[std::size_t(i)]->updateDeviceMicSettings(DeviceMicSettings{.mode = DeviceMicMode::music});
    }
    // A light without the capability does not count.
    devices[1]->setHardwareRhythmActive(true);
    EXPECT_TRUE(page.rhythmBannerShown());

    page.stopAllActiveRhythms();
    flush();
    EXPECT_FALSE(devices[0]->isHardwareRhythmActive());
    EXPECT_FALSE(devices[2]->isHardwareRhythmActive());
    EXPECT_TRUE(devices[1]->isHardwareRhythmActive());
    EXPECT_FALSE(page.rhythmBannerShown());
    EXPECT_EQ(shown(0).micMode, 0);
}

} // namespace
