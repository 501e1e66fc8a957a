// Catalogue scene cards, the gallery and the palette dialog: the display
// order and colour rules as tables, the network picture's retries on the
// clock seam against a port where nothing listens, and the views offscreen.
#include "support/eventually.h"
#include "widget_test_support.h"

#include "core/color/hue_temperature_mapper.h"
#include "core/models/scene_pod_model.h"
#include "core/utils/manual_clock.h"
#include "shared/widgets/backdrop_blur.h"
#include "shared/widgets/scene_preview.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlNetworkAccessManagerFactory>
#include <QSignalSpy>
#include <QTcpServer>

#include <cmath>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// x and y are the chromaticity, and the stored display colour is built from them too, so colours
// that differ in x or y also differ on screen.
XYYColor xy(double x, double y)
{
    return XYYColor::fromComponents({x, y}, {0, 0}, QColor::fromRgbF(float(x), float(y), 0.5f));
}

// Every credit field is set by default, so hasCredits holds unless a case passes an empty value or
// nullopt.
ScenePodModel podScene(QList<XYYColor> colors, std::optional<QString> author = QStringLiteral("A. Person"),
                       std::optional<QString> source = QStringLiteral("https://example.org/p"),
                       std::optional<QString> license = QStringLiteral("CC BY 4.0"))
{
    return ScenePodModel({.name = QStringLiteral("Dusk"), .colors = std::move(colors), .author = std::move(author),
                          .sourceUrl = std::move(source), .license = std::move(license)});
}

// Cards are named Scene 0 up to Scene count − 1. Without credits only the author is dropped, which
// is enough to make hasCredits fail.
QVariantList sceneList(int count, bool credits)
{
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        ScenePodModel scene = credits ? podScene({xy(0.6, 0.3)}) : podScene({xy(0.6, 0.3)}, std::nullopt);
        QVariantMap data = ScenePreview::cardData(scene);
        data.insert(QStringLiteral("name"), QStringLiteral("Scene %1").arg(i));
        list.append(data);
    }
    return list;
}

} // namespace

TEST(ScenePreview, DisplayOrderColoursAndPicturesFollowTheirRules)
{
    // Sorted by 0.6·x + 0.4·y, largest first; equal keys keep palette order.
    const XYYColor low = xy(0.2, 0.2), tieA = xy(0.4, 0.3), tieB = xy(0.3, 0.45), high = xy(0.6, 0.35);
    // Both ties weigh exactly 0.36 in double arithmetic, so the order checks the tie rule and not
    // a rounding difference; high weighs 0.5 and low 0.2.
    ASSERT_DOUBLE_EQ(0.6 * 0.4 + 0.4 * 0.3, 0.6 * 0.3 + 0.4 * 0.45);
    const QList<XYYColor> sorted = ScenePreview::sortXyyColorsForPreview({low, tieA, high, tieB});
    const QList<double> xs{sorted[0].x(), sorted[1].x(), sorted[2].x(), sorted[3].x()};
    EXPECT_EQ(xs, (QList<double>{0.6, 0.4, 0.3, 0.2}));
    // Given in reverse order, the tie still keeps its input order, so the sort is stable rather
    // than ordered by x.
    const QList<XYYColor> swapped = ScenePreview::sortXyyColorsForPreview({tieB, tieA});
    EXPECT_EQ(swapped[0].x(), 0.3) << "the tie keeps its palette order";

    const XYYColor red = XYYColor::fromDisplayCieXY({0.64, 0.33});
    const struct {
        QVariant value;
        QColor expected;
    } colours[] = {
        {QColor(10, 20, 30), QColor(10, 20, 30)},
        {QVariantMap{{"x", 0.64}, {"y", 0.33}}, red.toRgb()},
        {QStringLiteral("#ff0000"), QColor(0x9E, 0x9E, 0x9E)},
        {QVariant(), QColor(0x9E, 0x9E, 0x9E)},
        {QVariantMap{{"x", "left"}}, QColor(0x9E, 0x9E, 0x9E)},
    };
    // Only a QColor, an XYYColor or a map with numeric x and y is read. A colour string, a null
    // value or a non-numeric x all fall back to grey 9E9E9E.
    for (const auto& c : colours)
        EXPECT_EQ(ScenePreview::previewColorFrom(c.value), c.expected) << c.value.typeName();
    EXPECT_EQ(ScenePreview::previewColorFrom(red), red.toRgb());

    const struct {
        double ratio;
        int width;
    } widths[] = {{1.0, 140}, {2.0, 280}, {1.5, 210}, {0.0, 1}, {-3.0, 1}, {40.0, 4096}, {NAN, 1}};
    // The width is 140 px times the ratio, kept between 1 and 4096. So 1.5 gives 210, 40 would be
    // 5600 and gives 4096, and zero, negative or NaN give 1.
    for (const auto& w : widths)
        EXPECT_EQ(ScenePreview::resolveCacheImageWidth(w.ratio), w.width) << w.ratio;

    const struct {
        QString address;
        int attempt;
        QString expected;
    } retries[] = {
        {"https://h.example/p.jpg", 0, "https://h.example/p.jpg"},
        {"https://h.example/p.jpg", 1, "https://h.example/p.jpg?retry=1"},
        {"https://h.example/p.jpg?w=140&retry=1", 2, "https://h.example/p.jpg?w=140&retry=2"},
        {"https://h.example/p jpg", 2, "https://h.example/p jpg?retry=2"},
    };
    // Attempt 0 keeps the address. Later attempts set retry to the attempt number, replacing an
    // earlier retry and keeping other query items and unencoded spaces as written.
    for (const auto& r : retries)
        EXPECT_EQ(ScenePreview::buildRetryUrl(r.address, r.attempt), r.expected) << r.address.toStdString();

    EXPECT_TRUE(ScenePreview::isFetchableAddress("https://h.example/p.jpg"));
    // Only https with a host passes: plain http, file, data and resource addresses, an empty
    // string and a hostless https are all refused.
    for (const char* refused : {"http://h.example/p.jpg", "file:///etc/passwd", "data:image/png;base64,AAAA",
                                "qrc:/assets/x.jpg", "", "https:///nohost"})
        EXPECT_FALSE(ScenePreview::isFetchableAddress(refused)) << refused;

    const struct {
        int initial, count, expected;
    } indices[] = {{5, 3, 2}, {-1, 3, 0}, {1, 3, 1}, {4, 0, 0}};
    // The index is clamped to 0 through count − 1, and an empty gallery gives 0.
    for (const auto& i : indices)
        EXPECT_EQ(ScenePreview::clampGalleryIndex(i.initial, i.count), i.expected) << i.initial << "/" << i.count;
    // The card on the current page is full size, half a page away gives 0.95, and three pages away
    // gives 0.9 rather than 0.7. A scale of 0.9 shows at opacity 0.65.
    EXPECT_DOUBLE_EQ(ScenePreview::galleryCardScale(2.0, 2), 1.0);
    EXPECT_DOUBLE_EQ(ScenePreview::galleryCardScale(2.5, 2), 0.95);
    EXPECT_DOUBLE_EQ(ScenePreview::galleryCardScale(0.0, 3), 0.9);
    EXPECT_DOUBLE_EQ(ScenePreview::galleryCardOpacity(0.9), 0.65);
    EXPECT_DOUBLE_EQ(ScenePreview::galleryCardOpacity(1.0), 1.0);

    // Credits need all three values.
    EXPECT_TRUE(ScenePreview::hasCredits(podScene({})));
    EXPECT_FALSE(ScenePreview::hasCredits(podScene({}, std::nullopt)));
    EXPECT_FALSE(ScenePreview::hasCredits(podScene({}, QStringLiteral("A"), QStringLiteral(""))));
    EXPECT_FALSE(ScenePreview::hasCredits(podScene({}, QStringLiteral("A"), QStringLiteral("s"), std::nullopt)));

    // The white dot only with exactly five colours, in the temperature's colour.
    for (int count : {0, 1, 4, 5, 6}) {
        QVariantList colors;
        for (int i = 0; i < count; ++i)
            colors.append(QColor(i * 40, 0, 0));
        const ScenePreview::PreviewDots dots = ScenePreview::resolvePreviewDots(colors, 2700);
        EXPECT_EQ(dots.dots.size(), count);
        EXPECT_EQ(dots.white.has_value(), count == 5) << count;
        if (dots.white)
            EXPECT_EQ(*dots.white, HueTemperatureMapper::temperatureToDisplayColor(2700));
    }
}

TEST(ScenePreviewWidget, ACardWithoutPictureOrColoursIsGreyAndTheBadgeShowsWhenAsked)
{
    // cardData for a scene without colours carries an empty colour list, which is the case the
    // grey card is for.
    const QVariantMap bare = ScenePreview::cardData(podScene({}));
    EXPECT_EQ(bare.value("colors").toList().size(), 0);
    WidgetScene scene(R"(
Rectangle {
    color: "black"
    property alias plain: plain
    property alias badged: badged
    Column {
        ScenePreviewWidget { id: plain; objectName: "plain" }
        ScenePreviewWidget { id: badged; objectName: "badged"; show24h: true }
    }
}
)");
    QQuickItem* plain = scene.item("plain");
    QQuickItem* badged = scene.item("badged");
    ASSERT_TRUE(plain && badged);
    plain->setProperty("scene", bare);
    QVariantMap named = bare;
    // Markup in a name must show as typed, so the card renders it as plain text.
    named.insert("name", QStringLiteral("<b>Dusk</b>"));
    badged->setProperty("scene", named);
    deliverPostedEvents({.rounds = 3});

    EXPECT_FALSE(scene.item("card24hBadge", plain)->isVisible());
    EXPECT_TRUE(scene.item("card24hBadge", badged)->isVisible());
    EXPECT_EQ(scene.item("cardName", badged)->property("text").toString(), QStringLiteral("<b>Dusk</b>"));
    EXPECT_EQ(scene.item("cardName", badged)->property("textFormat").toInt(), int(Qt::PlainText));
    const QImage grab = scene.grab();
    const QColor top = grab.pixelColor(70, 4);
    EXPECT_NEAR(top.red(), 0x9E, 4) << "grey where the darkening has faded";
    EXPECT_EQ(top.red(), top.blue());
    EXPECT_EQ(grab.pixelColor(0, 0), QColor(18, 19, 24)) << "rounded corner";
}

namespace {

// Records every address the views ask the network for.
class RecordingFactory : public QQmlNetworkAccessManagerFactory {
public:
    // Each manager the engine asks for records every request's address and then lets the base
    // class carry it out. A scheme that never loads therefore never appears in the list.
    class Manager : public QNetworkAccessManager {
    public:
        Manager(RecordingFactory& factory, QObject* parent) : QNetworkAccessManager(parent), m_factory(factory) {}

    protected:
        QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
        {
            {
                // Qt may call the factory and its managers from loader threads, so the list is
                // only touched under the factory's mutex.
                QMutexLocker lock(&m_factory.mutex);
                m_factory.requested << request.url().toString();
            }
            return QNetworkAccessManager::createRequest(op, request, data);
        }

    private:
        RecordingFactory& m_factory;
    };
    QNetworkAccessManager* create(QObject* parent) override { return new Manager(*this, parent); }
    // Returns a copy taken under the lock, so the test can compare it while loads go on.
    QStringList snapshot()
    {
        QMutexLocker lock(&mutex);
        return requested;
    }

    QMutex mutex;
    QStringList requested;
};

int closedPort()
{
    // Port 0 lets the system pick a free port; closing the server leaves nothing listening there,
    // so a connection to it is refused.
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const int port = server.serverPort();
    server.close();
    return port;
}

} // namespace

TEST(ScenePicture, AnHttpsPictureIsTriedThreeTimesAndOtherSchemesNeverLeave)
{
    // The clock is made first, and the retries below advance only when the test moves it.
    ManualClock clock;
    RecordingFactory factory;
    widgetEngine(); // registers the types
    QQmlEngine engine;
    // A separate engine with the recording factory, so every request the two pictures make is
    // seen.
    engine.setNetworkAccessManagerFactory(&factory);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport \"file://" QUORVEL_WIDGET_VIEWS "\"\n"
                      "Item { width: 420; height: 400\n"
                      "  Column { ScenePicture { objectName: 'https'; width: 140; height: 86 }\n"
                      "           ScenePicture { objectName: 'other'; width: 140; height: 86 } } }",
                      QUrl::fromLocalFile(QStringLiteral(QUORVEL_WIDGET_VIEWS "/retry.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(420, 400);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QQuickItem* other = findItem(root.get(), "other");
    // None of these schemes may load. Each leaves the placeholder shown, and the snapshot checks
    // below prove that none reached the recording manager.
    for (const char* address : {"http://127.0.0.1/p.jpg", "file:///etc/hostname", "data:image/png;base64,iVBORw0KGgo="}) {
        other->setProperty("remoteUrl", QString::fromLatin1(address));
        deliverPostedEvents({.rounds = 3});
        EXPECT_TRUE(findItem(other, "scenePicturePlaceholder")->isVisible()) << address;
    }

    const QString address = QStringLiteral("https://127.0.0.1:%1/scene.jpg").arg(closedPort());
    QQuickItem* https = findItem(root.get(), "https");
    https->setProperty("remoteUrl", address);
    auto* retry = https->property("retry").value<SceneImageRetry*>();
    ASSERT_TRUE(retry);
    // The first failure against the closed port can take a while, hence the long wait.
    ASSERT_EVENTUALLY_EQ(https->property("status").toInt(), 3 /* Image.Error */, 20000);
    EXPECT_EQ(factory.snapshot(), QStringList{address});
    EXPECT_TRUE(retry->retryScheduled());

    // Each delay is checked one millisecond short and then exactly: at 299 ms the count is still
    // 0, and at 300 ms the first retry runs.
    clock.advance(299ms);
    EXPECT_EQ(retry->retries(), 0) << "the first retry waits 300 ms";
    clock.advance(1ms);
    EXPECT_EQ(retry->retries(), 1);
    ASSERT_EVENTUALLY_EQ(factory.snapshot().size(), 2, 20000);
    ASSERT_EVENTUALLY(retry->retryScheduled(), 20000);
    clock.advance(599ms);
    EXPECT_EQ(retry->retries(), 1) << "the second waits 600 ms";
    clock.advance(1ms);
    // Three requests in all, the first try and two retries. After that no retry is scheduled, even
    // 10 s later.
    ASSERT_EVENTUALLY_EQ(factory.snapshot().size(), 3, 20000);
    ASSERT_EVENTUALLY_EQ(https->property("status").toInt(), 3, 20000);
    EXPECT_FALSE(retry->retryScheduled()) << "no third retry";
    clock.advance(10s);
    deliverPostedEvents({.rounds = 3});
    EXPECT_EQ(factory.snapshot(), (QStringList{address, address + "?retry=1", address + "?retry=2"}));
    EXPECT_TRUE(findItem(https, "scenePicturePlaceholder")->isVisible());

    // Another address starts again from its first attempt.
    https->setProperty("remoteUrl", address + "?v=2");
    // A new address resets the count and clears the pending retry at once, without waiting for a
    // load.
    EXPECT_EQ(retry->retries(), 0);
    EXPECT_FALSE(retry->retryScheduled());
    // The items are destroyed, with deferred deletions run, while the window, engine and factory
    // still exist; the locals would otherwise go in reverse order, window first.
    root.reset();
    deliverPostedEvents({.rounds = 3, .deferredDeletes = true});
}

TEST(SceneGalleryPreviewDialog, StartsInRangeShowsCreditsOnlyWhenCompleteAndTakesOneConfirm)
{
    WidgetScene scene(R"(
Item {
    SceneGalleryPreviewDialog { objectName: "beyond"; anchors.fill: parent; confirmText: "Use" }
}
)");
    QQuickItem* gallery = scene.item("beyond");
    ASSERT_TRUE(gallery);
    QSignalSpy confirms(gallery, SIGNAL(confirmRequested(int)));
    QSignalSpy pages(gallery, SIGNAL(pageChanged(int)));
    gallery->setProperty("scenes", sceneList(3, false));
    gallery->setProperty("initialIndex", 7);
    deliverPostedEvents({.rounds = 3});
    EXPECT_EQ(gallery->property("currentIndex").toInt(), 2) << "beyond the last: the last";
    EXPECT_FALSE(scene.item("creditsButton", gallery)->isVisible()) << "no author";

    // Replacing the scenes with credited ones shows the button without rebuilding the gallery.
    gallery->setProperty("scenes", sceneList(3, true));
    deliverPostedEvents({.rounds = 3});
    EXPECT_TRUE(scene.item("creditsButton", gallery)->isVisible());
    QMetaObject::invokeMethod(gallery, "openCredits");
    QQuickItem* sheet = scene.item("creditsSheet", gallery);
    ASSERT_TRUE(sheet && sheet->isVisible());
    // The sheet names the current scene, the third one, which sceneList named Scene 2.
    EXPECT_EQ(scene.item("creditsTitle", sheet)->property("text").toString(), QStringLiteral("Scene 2"));
    QMetaObject::invokeMethod(sheet, "close");
    EXPECT_FALSE(sheet->isVisible());

    // The first confirm emits the current index and holds the gallery until finishConfirm, so a
    // call made in between is dropped.
    QMetaObject::invokeMethod(gallery, "confirm");
    QMetaObject::invokeMethod(gallery, "confirm");
    ASSERT_EQ(confirms.size(), 1) << "a second confirm while the first runs does nothing";
    EXPECT_EQ(confirms.first().first().toInt(), 2);
    QMetaObject::invokeMethod(gallery, "finishConfirm");
    QMetaObject::invokeMethod(gallery, "confirm");
    EXPECT_EQ(confirms.size(), 2);

    auto* view = qobject_cast<QQuickItem*>(scene.item("galleryPages", gallery));
    ASSERT_TRUE(view);
    // Moving the page view itself reports one pageChanged and carries the index back to the
    // gallery.
    view->setProperty("currentIndex", 0);
    deliverPostedEvents({.rounds = 3});
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.first().first().toInt(), 0);
    EXPECT_EQ(gallery->property("currentIndex").toInt(), 0);
}

TEST(UniversalSceneDialog, FiveColoursAddTheWhiteDotAndNoColoursShowOnlyTheRing)
{
    WidgetScene scene(R"(
Item {
    UniversalSceneDialog { objectName: "dialog"; anchors.fill: parent; confirmText: "OK"; colorTemperature: 3000 }
}
)");
    QQuickItem* dialog = scene.item("dialog");
    ASSERT_TRUE(dialog);
    const struct {
        int count;
        bool white;
    } cases[] = {{0, false}, {4, false}, {5, true}, {6, false}};
    for (const auto& c : cases) {
        QVariantList colors;
        for (int i = 0; i < c.count; ++i)
            colors.append(QVariantMap{{"x", 0.2 + 0.08 * i}, {"y", 0.3}});
        dialog->setProperty("colors", colors);
        deliverPostedEvents({.rounds = 3});
        EXPECT_EQ(scene.item("paletteLoading", dialog)->isVisible(), c.count == 0) << c.count;
        EXPECT_EQ(scene.item("paletteConfirm", dialog)->isVisible(), c.count > 0) << c.count;
        QQuickItem* dots = scene.item("paletteDots", dialog);
        EXPECT_EQ(scene.item("whiteDot", dots)->isVisible(), c.white && c.count > 0) << c.count;
        if (c.count > 0)
            EXPECT_EQ(dots->implicitWidth(), (c.count - 1) * 32 + 40 + (c.white ? 60 : 0)) << c.count;
    }

    // Where the first two dots overlap, the first lies on top.
    dialog->setProperty("colors", QVariantList{QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)});
    deliverPostedEvents({.rounds = 3});
    QQuickItem* dots = scene.item("paletteDots", dialog);
    // The row places its dots, and so its centred width, when a frame is
    // polished; whether one came while events were delivered depends on timing.
    (void)scene.grab();
    // x 36 lies inside the first dot, which spans 0 to 40, and inside the second, which starts at
    // 32, so the colour there shows which dot is drawn on top.
    const QPoint overlap = dots->mapToScene(QPointF(36, dots->height() / 2)).toPoint();
    EXPECT_EQ(scene.grab().pixelColor(overlap), QColor(Qt::red));
}

TEST(BackdropBlur, BlursASharpEdgeAndKeepsFlatAreas)
{
    // Left half black, right half white, with a single sharp edge at x 100.
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            image.setPixel(x, y, qRgb(255, 255, 255));
    const QImage blurred = BackdropBlur::blurred(image, 14);
    ASSERT_FALSE(blurred.isNull());
    // Scaled to the source size, so pixels are compared at the same coordinates.
    const QImage back = blurred.scaled(200, 100);
    EXPECT_LT(qRed(back.pixel(5, 50)), 8) << "far from the edge: black";
    EXPECT_GT(qRed(back.pixel(195, 50)), 247);
    // At the edge the value lies well between black and white, showing that the radius of 14
    // spread it.
    const int middle = qRed(back.pixel(100, 50));
    EXPECT_GT(middle, 60) << "the edge is spread";
    EXPECT_LT(middle, 195);
}

TEST(BackdropBlur, CapturesTheWindowWithoutTheDialogItCovers)
{
    WidgetScene scene(R"(
Rectangle {
    color: "black"
    Rectangle { width: 210; height: 780; color: "white" }
    Item {
        id: dialog
        objectName: "dialog"
        anchors.fill: parent
        BackdropBlur { objectName: "backdrop"; anchors.fill: parent; hide: dialog }
        Rectangle { x: 300; y: 350; width: 100; height: 100; color: "red" }
    }
}
)");
    auto* backdrop = qobject_cast<BackdropBlur*>(scene.item("backdrop"));
    ASSERT_TRUE(backdrop);
    // capture hides the dialog, and with it the backdrop inside it, for the grab, then shows both
    // again.
    backdrop->capture();
    ASSERT_FALSE(backdrop->image().isNull());
    const QImage image = backdrop->image().scaled(420, 780);
    // The white strip covers x 0 to 210, and the red square covers x 300 to 400 and y 350 to 450,
    // in scene coordinates.
    EXPECT_GT(qRed(image.pixel(20, 400)), 240) << "the page under the dialog";
    EXPECT_LT(qRed(image.pixel(380, 400)), 60) << "no red: the dialog was hidden";
    EXPECT_TRUE(scene.item("dialog")->isVisible());
    EXPECT_TRUE(backdrop->isVisible()) << "shown again after the grab";
    // The strip's edge at x 210 is blurred to a middle value.
    const int edge = qRed(image.pixel(210, 400));
    EXPECT_GT(edge, 40);
    EXPECT_LT(edge, 215);
}


// The dialog grabs the window behind it once it is in its window. Hidden
// for the grab by its visibility, its sections, sized by whether they show,
// folded to nothing, and its card (clipped to them) came back empty until
// the next frame: a tap on its button in between went to the backdrop and
// closed the dialog.
TEST(BackdropBlur, TheGrabLeavesTheDialogItCoversInPlace)
{
    WidgetScene scene(R"(
Item {
    Loader {
        objectName: "loader"
        anchors.fill: parent
        active: false
        sourceComponent: UniversalSceneDialog {
            objectName: "dialog"
            colors: ["#ff0000", "#00ff00", "#0000ff"]
            confirmText: "OK"
            closesOnOutsideTap: true
        }
    }
}
)");
    // The dialog is made only now, inside a shown window, which is the case where it asks for its
    // grab as it is built.
    scene.item("loader")->setProperty("active", true);
    QPointer<QQuickItem> dialog = scene.item("dialog");
    ASSERT_TRUE(dialog);
    QSignalSpy confirmed(dialog, SIGNAL(confirmed()));
    QSignalSpy closing(dialog, SIGNAL(closeRequested()));
    QQuickItem* card = scene.item("paletteCard");
    ASSERT_TRUE(card);
    // The card's height before the grab; the grab must leave it unchanged.
    const qreal height = card->height();
    ASSERT_GT(height, 200);
    // The grab, asked for once the dialog is built; no frame after it.
    QCoreApplication::sendPostedEvents();
    // The backdrop is expected to be the dialog's first child item.
    ASSERT_FALSE(qobject_cast<BackdropBlur*>(dialog->childItems().value(0))->image().isNull()) << "the grab was taken";
    EXPECT_EQ(card->height(), height);
    QQuickItem* confirm = scene.item("paletteConfirm");
    ASSERT_TRUE(confirm);
    // No frame is rendered between the grab and this click, so the click lands on the card's
    // button as it was laid out at the grab.
    QTest::mouseClick(&scene.window, Qt::LeftButton, {}, scene.centre(confirm));
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(closing.count(), 0);
}
