/*
 * Keeps the hue disc and its halo as two child items placed around the controller's frame. It
 * rebuilds them when the controller, its frame, background mode, special palette or session
 * lifecycle changes, or when the page mode does. Each rebuild forms a key from the palette kind,
 * the frame width and, for the special palette, its anchors and session token. A changed key
 * deletes both children so fresh ones take the new palette, while an unchanged key only
 * repositions them. With no usable frame, or while the page shows another panel, both children are
 * deleted and the key is emptied.
 */
#include "features/color_picker/color_wheel/views/native_picker_background.h"

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"
#include "features/color_picker/color_wheel/views/hue_wheel_glow.h"
#include "features/color_picker/controllers/color_picker_page_mode.h"

namespace quorvel {

NativePickerBackground::NativePickerBackground(QQuickItem* parent) : QQuickItem(parent)
{
    // Draws nothing itself; only the child wheel and halo are painted.
    setFlag(ItemHasContents, false);
}

NativePickerBackground::~NativePickerBackground()
{
    // Drops the controller and session connections made by the last setController.
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
}

QObject* NativePickerBackground::controllerObject() const
{
    return m_controller;
}

void NativePickerBackground::setControllerObject(QObject* controller)
{
    setController(qobject_cast<ColorWheelViewController*>(controller));
}

void NativePickerBackground::setController(ColorWheelViewController* controller)
{
    // Setting the same controller again keeps the connections and skips the rebuild.
    if (controller == m_controller)
        return;
    // Old connections go first, so a previous controller's signals can no longer trigger rebuilds.
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    m_controller = controller;
    if (controller) {
        auto rebuildNow = [this] { rebuild(); };
        m_watches = {
            connect(controller, &ColorWheelViewController::frameChanged, this, rebuildNow),
            connect(controller, &ColorWheelViewController::backgroundModeChanged, this, rebuildNow),
            connect(controller, &ColorWheelViewController::specialPaletteChanged, this, rebuildNow),
        };
        // The session's lifecycle is watched only when the controller already has a session at the
        // time it is set.
        if (PaletteSessionVM* session = controller->paletteSession())
            m_watches.append(connect(session, &PaletteSessionVM::lifecycleChanged, this, rebuildNow));
    }
    // Runs even for a null controller, which empties the surface.
    rebuild();
    Q_EMIT controllerChanged();
}

void NativePickerBackground::setPageMode(int mode)
{
    if (mode == m_pageMode)
        return;
    m_pageMode = mode;
    rebuild();
    Q_EMIT pageModeChanged();
}

QString NativePickerBackground::backgroundKey(bool special, double frameWidth, const QList<HuePaletteStop>& anchors,
                                              const std::optional<QString>& sessionToken)
{
    const QString width = HueVectorColorWheel::keyNumber(frameWidth);
    // The palette is left out of standard keys, so every standard background of one width shares a
    // key.
    if (!special)
        return QStringLiteral("standard:") + width;
    return QStringLiteral("special:") + width + u':' + HueVectorColorWheel::palettePart(anchors, sessionToken);
}

void NativePickerBackground::dropSurface()
{
    // The QPointer members become null after delete, so the next rebuild creates new items.
    delete m_glow;
    delete m_wheel;
    // The signal fires only when a surface was shown, so repeated drops stay silent.
    if (!m_surfaceKey.isEmpty()) {
        m_surfaceKey.clear();
        m_surfaceRect = {};
        Q_EMIT surfaceChanged();
    }
}

void NativePickerBackground::rebuild()
{
    ColorWheelViewController* controller = m_controller;
    const QRectF frame = controller ? controller->frame() : QRectF();
    // Written as not-greater-than-zero so a NaN width or height also counts as no frame.
    if (!(frame.width() > 0.0) || !(frame.height() > 0.0)) {
        dropSurface();
        return;
    }
    const bool special = controller->backgroundMode() == PaletteBackgroundMode::specialPage;
    const auto standsFor = special ? ColorPickerPageMode::specialPage : ColorPickerPageMode::standardPage;
    // pageMode -1 shows either palette; otherwise it must be 1 for the standard or 2 for the
    // special panel, their places in ColorPickerPageMode.
    if (m_pageMode >= 0 && m_pageMode != int(standsFor)) {
        dropSurface();
        return;
    }

    // The session is registered with the engine before its rim is sampled:
    // an unregistered token would be cached as having no rim.
    std::optional<QString> token;
    QList<HuePaletteStop> anchors;
    if (special) {
        if (controller->specialPaletteSession())
            token = controller->specialPaletteSessionToken();
        for (const HueSpecialPaletteAnchor& anchor : controller->specialPaletteAnchors())
            anchors.append(HuePaletteStop(anchor.point, anchor.color));
    }
    const QString key = backgroundKey(special, frame.width(), anchors, token);
    // Example: a 200-wide frame gets pad 125, so the surface spans 450 across, centred on the
    // frame.
    const double pad = 0.5 * frame.width() * 1.25;
    const QRectF surface = frame.adjusted(-pad, -pad, pad, pad);
    // Nothing changed: no items are rebuilt and no surfaceChanged is sent.
    if (key == m_surfaceKey && surface == m_surfaceRect && m_wheel && m_glow)
        return;
    // Only a new key replaces the items; a frame that only moves or changes height keeps them and
    // falls through to repositioning.
    if (key != m_surfaceKey) {
        delete m_glow;
        delete m_wheel;
    }

    const double diameter = frame.width();
    const double radius = diameter / 2.0;
    if (!m_glow) {
        // Halo first: the disc lies on top of it.
        m_glow = new HueWheelGlow(this);
        m_glow->setSpecial(special);
        m_glow->setAnchors(anchors);
        m_glow->setSessionToken(token);
        m_glow->setRimColors(HueVectorColorWheel::resolveCppRimColors(special, token));
        m_glow->setRadius(radius);
        m_wheel = new HueVectorColorWheel(this);
        m_wheel->setSpecial(special);
        m_wheel->setAnchors(anchors);
        m_wheel->setSessionToken(token);
        m_wheel->setSize(diameter);
    }
    const QPointF centre = surface.center();
    // Example: radius 100 gives a halo square of side 2·(100 + 115 + 112.5) = 655, placed 327.5 up
    // and left of the centre.
    const double glowSide = HueWheelGlow::side(radius);
    m_glow->setPosition(centre - QPointF(glowSide / 2.0, glowSide / 2.0));
    // A size change makes the halo refresh its picture through its width and height signals.
    m_glow->QQuickItem::setSize(QSizeF(glowSide, glowSide));
    m_wheel->setPosition(centre - QPointF(radius, radius));
    m_wheel->QQuickItem::setSize(QSizeF(diameter, diameter));

    // Key and rect are stored last, so the early return above compares against the surface
    // actually placed.
    m_surfaceKey = key;
    m_surfaceRect = surface;
    Q_EMIT surfaceChanged();
}

} // namespace quorvel

#include "moc_native_picker_background.cpp"
