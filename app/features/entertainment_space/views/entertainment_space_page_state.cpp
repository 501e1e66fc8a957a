/*
 * Presents a controller's room to the entertainment-space page and turns taps, pans and drags into
 * controller calls. componentComplete takes the controller from the service registry, or creates
 * and registers one. attach then connects room and tab changes to the page's signals and builds
 * the tile list. Helpers match taps to nodes by distance in projected canvas coordinates and work
 * out where the tile strip scrolls. The destructor removes the registration only if this page made
 * it.
 */
#include "features/entertainment_space/views/entertainment_space_page_state.h"

#include "core/ble/ble_device.h"
#include "core/devices/device_manager.h"
#include "core/utils/service_registry.h"
#include "features/entertainment_space/controllers/entertainment_space_controller.h"
#include "features/entertainment_space/models/spatial_calibration_calculator.h"
#include "features/entertainment_space/views/isometric_room_painter.h"
#include "l10n/translator.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {

namespace space_page {

QString colorName(quint32 argb)
{
    // HexArgb puts alpha first, as #AARRGGBB.
    return QColor::fromRgba(argb).name(QColor::HexArgb);
}

double stripItemWidth(LightDeviceKind kind)
{
    // These widths feed the offset sum in scrollTargetFor: 124 for the two strip kinds, 78 for
    // every other kind.
    return kind == LightDeviceKind::lightstrip || kind == LightDeviceKind::tvLightstrip ? 124 : 78;
}

int tileGlyph(LightDeviceKind kind)
{
    switch (kind) {
    case LightDeviceKind::tvLightstrip: return 0xF025D;
    case LightDeviceKind::lightstrip: return 0xF858;
    default: return 0xF855;
    }
}

}  // namespace space_page

EntertainmentSpacePageState::EntertainmentSpacePageState(QObject* parent) : QObject(parent) {}

EntertainmentSpacePageState::~EntertainmentSpacePageState()
{
    ServiceRegistry& registry = ServiceRegistry::instance();
    // The controller is removed only when this page registered it and it is still the registry's
    // entry, so a controller another page registered later stays.
    if (m_ownsRegistration && registry.find<EntertainmentSpaceController>() == m_controller)
        registry.remove<EntertainmentSpaceController>();
}

void EntertainmentSpacePageState::componentComplete()
{
    // This runs after QML has set scoped, scopedDeviceIds and spaceType, so the fallback
    // controller is built from their final values.
    std::shared_ptr<EntertainmentSpaceController> controller =
        ServiceRegistry::instance().find<EntertainmentSpaceController>();
    if (!controller) {
        std::optional<QSet<QString>> scope;
        // Without scoped, the scope stays nullopt rather than an empty set of ids.
        if (m_scoped)
            scope = QSet<QString>(m_scopedDeviceIds.cbegin(), m_scopedDeviceIds.cend());
        // Any spaceType other than exactly "music" gives a TV room.
        const auto type = m_spaceType == QLatin1String("music") ? EntertainmentSpaceType::music : EntertainmentSpaceType::tv;
        controller = EntertainmentSpaceController::create(std::move(scope), type);
        ServiceRegistry::instance().put<EntertainmentSpaceController>(controller);
        m_ownsRegistration = true;
    }
    attach(std::move(controller));
}

void EntertainmentSpacePageState::attach(std::shared_ptr<EntertainmentSpaceController> controller)
{
    m_controller = std::move(controller);
    EntertainmentSpaceController* room = m_controller.get();
    // Room changes bump the revision and rebuild the tiles. Tab changes below only bump it,
    // because no tile field depends on the tab while the room picture does.
    connect(room, &EntertainmentSpaceController::roomModelChanged, this, [this] {
        ++m_roomRevision;
        refreshTiles();
        Q_EMIT roomChanged();
        Q_EMIT roomPictureChanged();
    });
    connect(room, &EntertainmentSpaceController::activeTabChanged, this, [this] {
        ++m_roomRevision;
        Q_EMIT roomChanged();
        Q_EMIT roomPictureChanged();
    });
    // Every notifier is emitted once, so bindings evaluated before attach pick up the new
    // controller.
    refreshTiles();
    Q_EMIT controllerChanged();
    Q_EMIT roomChanged();
    Q_EMIT roomPictureChanged();
}

QObject* EntertainmentSpacePageState::controller() const
{
    return m_controller.get();
}

QString EntertainmentSpacePageState::title() const
{
    // The translated default title is used when there is no controller or the room has no name.
    if (!m_controller || m_controller->roomModel().name.isEmpty())
        return quorvel::tr(QStringLiteral("spatial_light_layout"));
    return m_controller->roomModel().name;
}

bool EntertainmentSpacePageState::hasNodes() const
{
    return m_controller && !m_controller->nodes().empty();
}

QString EntertainmentSpacePageState::roomPicture() const
{
    if (!m_controller)
        return {};
    QString asset;
    // Music rooms have one picture. TV rooms use the vertical picture on tab 1 and the horizontal
    // one on any other tab.
    if (m_controller->roomModel().spaceType == EntertainmentSpaceType::music)
        asset = QStringLiteral("assets/images/entertainment_music-isometric.svg");
    else if (m_controller->activeTab() == 1)
        asset = QStringLiteral("assets/images/entertainment_tv-isometric-vertical.svg");
    else
        asset = QStringLiteral("assets/images/entertainment_tv-isometric-horizontal.svg");
    return QStringLiteral("qrc:/") + asset;
}

void EntertainmentSpacePageState::refreshTiles()
{
    QVariantList tiles;
    for (const IsometricLightNode& node : m_controller->nodes()) {
        const BleDevice* device = DeviceManager::instance().getDevice(node.id());
        // A node whose device the manager does not know gets icon 0, and so an empty image.
        const int icon = device ? device->deviceIcon() : 0;
        tiles.append(QVariantMap{
            {QStringLiteral("id"), node.id()},
            {QStringLiteral("name"), node.name()},
            {QStringLiteral("kind"), int(node.kind())},
            {QStringLiteral("image"), icon > 0 ? QStringLiteral("qrc:/assets/images/%1.png").arg(icon) : QString()},
            {QStringLiteral("glyph"), space_page::tileGlyph(node.kind())},
            {QStringLiteral("multiChannel"), node.isMultiChannel()},
            {QStringLiteral("showsDirection"), node.kind() == LightDeviceKind::lightstrip},
        });
    }
    // An equal list is not reassigned, so QML rebuilds delegates only when a tile field changes,
    // not on every room change.
    if (tiles == m_tiles)
        return;
    m_tiles = std::move(tiles);
    Q_EMIT tilesChanged();
}

QString EntertainmentSpacePageState::hitTest(double x, double y, double width, double height) const
{
    if (!m_controller)
        return {};
    const QSizeF size(width, height);
    const QPointF tap(x, y);
    const QString selected = m_controller->selectedNodeId();
    // Starting at kTapRadius means a tap more than 36 px from every node selects nothing. The
    // strict comparison below keeps the first of equally near nodes.
    double best = kTapRadius;
    QString candidate;
    const auto projected = [&](const Vector3D& v) { return IsometricRoomPainter::project3DTo2D(v, size); };
    for (const IsometricLightNode& node : m_controller->nodes()) {
        double d;
        // TV strips are hit at the fixed TV anchor. The selected node, when single-channel or
        // line-derived, is hit along its projected segment. Every other node is hit at its
        // position. A point is measured as a zero-length segment.
        if (node.kind() == LightDeviceKind::tvLightstrip) {
            const QPointF anchor = projected(IsometricLightNode::kTvStripAnchor);
            d = distanceToSegment(tap, anchor, anchor);
        } else if (node.id() == selected && (!node.isMultiChannel() || node.derivedChannelLine())) {
            const LightSegment s = node.segmentEndpoints();
            d = distanceToSegment(tap, projected(s.start), projected(s.end));
        } else {
            const QPointF at = projected(node.position());
            d = distanceToSegment(tap, at, at);
        }
        if (d < best) {
            best = d;
            candidate = node.id();
        }
    }
    return candidate;
}

void EntertainmentSpacePageState::tapAt(double x, double y, double width, double height)
{
    if (m_controller)
        m_controller->selectNode(hitTest(x, y, width, height));
}

void EntertainmentSpacePageState::panUpdate(double dx, double dy, double width, double height)
{
    if (!m_controller)
        return;
    // Tab 1 edits height from the vertical movement only. Other tabs move the node in the floor
    // plane.
    if (m_controller->activeTab() == 1)
        m_controller->updateHeightZDelta(dy, height);
    else
        m_controller->updatePositionPlanarDelta(dx, dy, width, height);
}

void EntertainmentSpacePageState::setDragging(bool dragging)
{
    if (m_controller)
        m_controller->setIsDragging(dragging);
}

double EntertainmentSpacePageState::scrollTargetFor(const QString& id, double viewportWidth, double maxExtent) const
{
    if (!m_controller || id.isEmpty())
        return -1;
    // Example with viewport 300, where the target is a 78-wide tile after one strip tile: offset
    // is 16 + 124 + 10 = 150, then 150 + 39 − 150 = 39. The result is clamped to 0..maxExtent, and
    // a negative maxExtent clamps to 0.
    double offset = kStripPadding;
    for (const IsometricLightNode& node : m_controller->nodes()) {
        const double width = space_page::stripItemWidth(node.kind());
        if (node.id() == id) {
            offset += width / 2 - viewportWidth / 2;
            return std::clamp(offset, 0.0, std::max(0.0, maxExtent));
        }
        offset += width + kItemSpacing;
    }
    // The result is also -1 when the id matches no node.
    return -1;
}

QStringList EntertainmentSpacePageState::tileGradient(const QString& id) const
{
    const std::optional<IsometricLightNode> node = m_controller ? m_controller->nodeById(id) : std::nullopt;
    // Unknown ids and multi-channel nodes get the two selection blues.
    if (!node || node->isMultiChannel())
        return {QStringLiteral("#007aff"), QStringLiteral("#0055d4")};
    QStringList colors;
    // The node yields one colour per point, computed for the current tab.
    for (quint32 c : SpatialCalibrationCalculator::calculatePointColors(*node, m_controller->activeTab()))
        colors << space_page::colorName(c);
    return colors;
}

QString EntertainmentSpacePageState::tileShadow(const QString& id) const
{
    const QStringList colors = tileGradient(id);
    const std::optional<IsometricLightNode> node = m_controller ? m_controller->nodeById(id) : std::nullopt;
    if (!node || node->isMultiChannel() || colors.isEmpty())
        return QStringLiteral("#007aff");
    // This picks the middle colour at size / 2, e.g. index 2 of 5 or index 1 of 2.
    return colors.at(colors.size() / 2);
}

double EntertainmentSpacePageState::shakeOffsetAt(double t)
{
    // The formula gives three full sine cycles as t goes from 0 to 1, with an 8 px amplitude
    // fading linearly to 0 at t = 1. At t = 1/12 the offset is sin(π/2) · (11/12) · 8 ≈ 7.3.
    return std::sin(t * 6 * std::numbers::pi) * (1 - t) * 8;
}

double EntertainmentSpacePageState::distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double lengthSquared = QPointF::dotProduct(d, d);
    // When a equals b the segment is a point, and measuring to it directly avoids dividing by
    // zero.
    if (lengthSquared == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    // t is where p projects onto ab, as a fraction of its length, clamped so points beyond an end
    // measure to that end. For a = (0,0), b = (10,0) and p = (15,5), t goes from 1.5 to 1 and the
    // distance is hypot(5,5) ≈ 7.07.
    const double t = std::clamp(QPointF::dotProduct(p - a, d) / lengthSquared, 0.0, 1.0);
    const QPointF on = a + d * t;
    return std::hypot(p.x() - on.x(), p.y() - on.y());
}

}  // namespace quorvel

#include "moc_entertainment_space_page_state.cpp"
