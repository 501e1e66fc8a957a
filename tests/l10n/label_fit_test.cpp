// Every page the interface reaches, in each of the ten languages of the
// message tables, in the real window over simulated lights with scenes, a
// room, two programs and a power history: a fixed label is shown whole
// (never elided), no text is centred in a box narrower than itself or
// elided while the room it lacks stands free beside it, a wrapped text
// breaks only between words (a word too long for its line is made smaller),
// no text fills its card from edge to edge, no two shown texts of a page
// cover each other, no icon or control covers a text or another control, and
// right to left every icon, control and text placed by its own width stands
// at the mirror of its English place. Names the user gave (lights, scenes,
// rooms) may still be cut short. Set QUORVEL_GRAB_DIR to keep a picture of
// every page in every language, and QUORVEL_LABEL_PAGES to a comma-separated
// list of parts of page names to walk only those pages.
#include "core/ble/ble_device.h"
#include "core/ble/device_power_stats.h"
#include "core/ble_protocol/payload_values.h"
#include "core/mirelune/mirelune_service.h"
#include "core/devices/device_manager.h"
#include "core/device_connection/device_connection_store.h"
#include "core/registries/area_manager.h"
#include "core/registries/scene_manager.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/controllers/color_picker_page_mode.h"
#include "features/color_picker/effects/effect_preset_repository.h"
#include "features/color_picker/page/color_picker_controller.h"
#include "features/color_picker/page/effect_detail_controller.h"
#include "features/create_scene/scene_save_service.h"
#include "features/home/home_controller.h"
#include "features/home/home_scene_controller.h"
#include "features/rhythm/desktop_rhythm_sync_controller.h"
#include "features/program/program_list_item.h"
#include "features/program/program_routes.h"
#include "features/settings/device_settings_binding.h"
#include "features/settings/settings_routes.h"
#include "l10n/translator.h"
#include "main/app_main.h"
#include "main_window.h"
#include "method_channel.h"
#include "route/app_navigator.h"
#include "support/eventually.h"
#include "support/quick_test_support.h"
#include "support/route_host_support.h"
#include "support/simulated_light_set.h"
#include "support/temp_app_dirs.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJSValue>
#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A text on screen: what it reads, where it is drawn in the window, and
// where it was written.
struct ShownText {
    QString text;
    QRectF drawn; // in the window, cut by the window and every clipping parent
    bool cut = false;
    bool name = false; // a name, which may be cut
    QString where;
    bool operator==(const ShownText&) const = default;
};

// Texts that show a name rather than a label: a scene of the library, whose
// card cuts it to one line as the user's own scenes are.
const QStringList kNameTexts{QStringLiteral("cardName")};

double effectiveOpacity(const QQuickItem* item)
{
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// The opacity the parents of `item` give it.
double opacityAbove(const QQuickItem* item)
{
    return item->parentItem() ? effectiveOpacity(item->parentItem()) : 1;
}

QString whereWritten(const QQuickItem* item)
{
    const QQmlContext* context = qmlContext(item);
    QString where = context ? context->baseUrl().fileName() : QStringLiteral("?");
    if (!item->objectName().isEmpty())
        where += QLatin1Char('#') + item->objectName();
    return where;
}

// The texts below `root` a user can see: shown, not faded out, not empty.
QList<ShownText> shownTexts(QQuickItem* root, const QRectF& window)
{
    QList<ShownText> found;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible() || effectiveOpacity(item) <= 0.01)
            return;
        const bool isText = item->inherits("QQuickText");
        if (isText || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
            const QString text = item->property("text").toString();
            const QColor colour = item->property("color").value<QColor>();
            if (!text.trimmed().isEmpty() && colour.alpha() > 0) {
                QRectF drawn = item->mapRectToScene(item->boundingRect()) & window;
                for (QQuickItem* up = item->parentItem(); up && !drawn.isEmpty(); up = up->parentItem()) {
                    if (up->clip())
                        drawn &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
                }
                found.append({text, drawn, isText && item->property("truncated").toBool(),
                              kNameTexts.contains(item->objectName()), whereWritten(item)});
            }
        }
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    if (root)
        visit(root);
    return found;
}

// The names the user gave that the pages show.
QStringList userNames()
{
    QStringList names;
    for (const BleDevice* device : DeviceManager::instance().devices())
        names << device->name();
    for (const SceneModel& scene : SceneManager::instance().scenes())
        names << scene.name();
    for (const AreaModel& area : AreaManager::instance().areas())
        names << area.name;
    return names;
}

bool isUserName(const QString& text, const QStringList& names)
{
    for (const QString& name : names) {
        if (!name.isEmpty() && text.contains(name))
            return true;
    }
    return false;
}

QString quoted(const ShownText& shown)
{
    return QStringLiteral("\"%1\" (%2)").arg(QString(shown.text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                           shown.where);
}

// What is wrong with the texts of one page: labels cut short, and texts
// drawn over each other.
QStringList faultsOf(const QList<ShownText>& texts, const QStringList& names)
{
    QStringList faults;
    for (const ShownText& shown : texts) {
        if (shown.cut && !shown.name && !isUserName(shown.text, names))
            faults << QStringLiteral("%1 is cut short").arg(quoted(shown));
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts[i].drawn.isEmpty())
            continue;
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            const QRectF both = texts[i].drawn & texts[j].drawn;
            // Glyph boxes of neighbouring lines may touch; a pixel is not a cover.
            if (both.width() > 1 && both.height() > 1)
                faults << QStringLiteral("%1 overlaps %2").arg(quoted(texts[i]), quoted(texts[j]));
        }
    }
    return faults;
}

// The part of `rect` (in the window) that `item` shows: cut by the window
// and by every clipping parent.
QRectF cutByClips(const QQuickItem* item, QRectF rect, const QRectF& window)
{
    rect &= window;
    for (const QQuickItem* up = item->parentItem(); up && !rect.isEmpty(); up = up->parentItem()) {
        if (up->clip())
            rect &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    }
    return rect;
}

// An icon, a control or a text on a page: where it stands, and how to find
// it again on the same page in another language.
struct Placed {
    enum Kind { text, icon, control };
    Kind kind = text;
    QString key;   // type, name and rank among like siblings, from the page's root down
    QRectF at;     // in the window, uncut; a text's glyphs rather than its box
    QRectF drawn;  // `at` cut by the window and the clipping parents
    bool sized = false;     // a text as wide as its glyphs: placed, not aligned
    bool mirrored = false;  // the item's layout is mirrored
    QString where;
};

QString typeName(const QObject* object)
{
    QString type = QString::fromLatin1(object->metaObject()->className());
    const qsizetype qml = type.indexOf(QLatin1String("_QML"));
    return qml > 0 ? type.left(qml) : type;
}

// An icon: one of the icon components, or a picture of icon size.
bool isIcon(const QQuickItem* item)
{
    if (typeName(item).endsWith(QLatin1String("Icon")))
        return true;
    return item->inherits("QQuickImage") && item->width() > 0 && item->height() > 0 && item->width() <= 64
           && item->height() <= 64;
}

bool paints(const QQuickItem* item)
{
    if (item->inherits("QQuickRectangle")) {
        const QObject* border = item->property("border").value<QObject*>();
        return item->property("color").value<QColor>().alpha() > 0
               || (border && border->property("width").toReal() > 0
                   && border->property("color").value<QColor>().alpha() > 0);
    }
    return isIcon(item) || item->inherits("QQuickImage") || item->inherits("QQuickShape");
}

// A control: one of Qt's, or a drawn item that takes taps itself; it stands
// where it is drawn, which for an item that draws nothing itself is where
// its drawn children are. Surfaces that only keep taps from the page below
// (sheets, backdrops) are larger. Empty for anything else.
QRectF controlRect(const QQuickItem* item, qreal windowArea)
{
    if (item->width() * item->height() > 0.4 * windowArea)
        return {};
    const QRectF whole = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const char* kind : {"QQuickAbstractButton", "QQuickSlider", "QQuickRangeSlider", "QQuickComboBox",
                             "QQuickSpinBox", "QQuickDial", "QQuickTumbler"}) {
        if (item->inherits(kind))
            return whole;
    }
    bool taps = false;
    QRectF drawn;
    for (const QQuickItem* child : item->childItems()) {
        if (child->inherits("QQuickMouseArea"))
            taps = taps || (child->isVisible() && child->width() > 0);
        else if (child->isVisible() && paints(child))
            drawn |= child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
    }
    for (const QObject* child : item->children()) {
        if (child->inherits("QQuickTapHandler"))
            taps = taps || child->property("enabled").toBool();
    }
    if (!taps)
        return {};
    return paints(item) ? whole : item->clip() ? drawn & whole : drawn;
}

// Where a text's glyphs stand within its box, by its alignment and padding.
QRectF glyphsOf(const QQuickItem* item)
{
    const auto number = [item](const char* name) { return item->property(name).toReal(); };
    const qreal inner = std::max<qreal>(0, item->width() - number("leftPadding") - number("rightPadding"));
    const qreal innerHeight = std::max<qreal>(0, item->height() - number("topPadding") - number("bottomPadding"));
    const qreal width = std::min(number("contentWidth"), inner);
    const qreal height = std::min(number("contentHeight"), innerHeight);
    const int horizontal = item->property("effectiveHorizontalAlignment").toInt();
    const int vertical = item->property("verticalAlignment").toInt();
    qreal x = number("leftPadding");
    if (horizontal & Qt::AlignRight)
        x += inner - width;
    else if (horizontal & Qt::AlignHCenter)
        x += (inner - width) / 2;
    qreal y = number("topPadding");
    if (vertical & Qt::AlignBottom)
        y += innerHeight - height;
    else if (vertical & Qt::AlignVCenter)
        y += (innerHeight - height) / 2;
    return item->mapRectToScene(QRectF(x, y, width, height));
}

// Whether the item's layout is mirrored: read from its attached LayoutMirroring,
// which reports what the item inherits.
bool layoutMirrored(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (QQmlContext* context = qmlContext(at)) {
            const QQmlProperty mirroring(const_cast<QQuickItem*>(at), QStringLiteral("LayoutMirroring.enabled"),
                                         context);
            if (mirroring.isValid())
                return mirroring.read().toBool();
        }
    }
    return false;
}

// The icons, controls and texts below `root` a user can see.
QList<Placed> placedItems(QQuickItem* root, const QRectF& window)
{
    QList<Placed> found;
    const qreal windowArea = window.width() * window.height();
    std::function<void(QQuickItem*, const QString&, double)> visit = [&](QQuickItem* item, const QString& key,
                                                                         double opacity) {
        opacity *= item->opacity();
        if (!item->isVisible() || opacity <= 0.01)
            return;
        const bool text =
            item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
        const bool icon = !text && isIcon(item);
        const QRectF control = text || icon ? QRectF() : controlRect(item, windowArea);
        if (text) {
            if (!item->property("text").toString().trimmed().isEmpty()
                && item->property("color").value<QColor>().alpha() > 0) {
                const QRectF glyphs = glyphsOf(item);
                found.append({Placed::text, key, glyphs, cutByClips(item, glyphs, window),
                              glyphs.width() >= item->mapRectToScene(item->boundingRect()).width() - 2,
                              layoutMirrored(item), whereWritten(item)});
            }
        } else if (icon || !control.isEmpty()) {
            const QRectF at = icon ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : control;
            found.append({icon ? Placed::icon : Placed::control, key, at, cutByClips(item, at, window), false,
                          layoutMirrored(item), whereWritten(item)});
        }
        if (icon)
            return;
        QHash<QString, int> ranks;
        for (QQuickItem* child : item->childItems()) {
            const QString kind = typeName(child) + QLatin1Char('#') + child->objectName();
            visit(child, key + QLatin1Char('/') + kind + QLatin1Char(':') + QString::number(ranks[kind]++), opacity);
        }
    };
    if (root)
        visit(root, QStringLiteral("root"), opacityAbove(root));
    return found;
}

QString named(const Placed& placed)
{
    static const char* const kinds[] = {"text", "icon", "control"};
    return QStringLiteral("%1 %2").arg(QLatin1String(kinds[placed.kind]), placed.where);
}

// Icons and controls drawn over a text or another control that is not
// their own part.
QStringList coverFaults(const QList<Placed>& placed)
{
    QStringList faults;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const Placed& a = placed[i];
        if (a.drawn.isEmpty())
            continue;
        for (qsizetype j = i + 1; j < placed.size(); ++j) {
            const Placed& b = placed[j];
            if (b.drawn.isEmpty() || (a.kind == b.kind && a.kind != Placed::control)
                || b.key.startsWith(a.key + QLatin1Char('/')) || a.key.startsWith(b.key + QLatin1Char('/')))
                continue;
            const QRectF both = a.drawn & b.drawn;
            if (both.width() > 1 && both.height() > 1)
                faults << QStringLiteral("%1 overlaps %2").arg(named(a), named(b));
        }
    }
    return faults;
}

// Right to left, what stands on one side in English stands on the other:
// an edge or the centre at the mirror of its English place, or, for an item
// whose width or place follows a text, at least not wholly on the same half
// of the window.
QStringList mirrorFaults(const QList<Placed>& english, const QList<Placed>& mirrored, qreal width)
{
    QHash<QString, const Placed*> before;
    for (const Placed& placed : english)
        before.insert(placed.key, &placed);
    QStringList faults;
    for (const Placed& now : mirrored) {
        const Placed* was = before.value(now.key);
        if (!was || !now.mirrored || now.drawn.isEmpty() || was->drawn.isEmpty()
            || (now.kind == Placed::text && !(now.sized && was->sized)))
            continue;
        // The folders of the chooser's path are Qt's to place; its up button
        // and its rows are held to the mirror.
        if (now.key.contains(QLatin1String("FolderBreadcrumbBar"))
            && now.key.indexOf(QLatin1String("QQuickListView")) > now.key.indexOf(QLatin1String("FolderBreadcrumbBar")))
            continue;
        const auto near = [](qreal a, qreal b) { return std::abs(a - b) <= 2; };
        if (near(was->at.left(), width - now.at.right()) || near(was->at.right(), width - now.at.left())
            || near(was->at.center().x(), width - now.at.center().x()))
            continue;
        // Items about the middle (a separator between two texts) are let be.
        const qreal middle = width / 2;
        const qreal margin = 16;
        const bool left = was->at.right() < middle - margin && now.at.right() < middle - margin;
        const bool right = was->at.left() > middle + margin && now.at.left() > middle + margin;
        if (left || right)
            faults << QStringLiteral("%1 stays on the %2 (from x %3 in en_US to x %4)")
                          .arg(named(now), QLatin1String(left ? "left" : "right"))
                          .arg(was->at.left())
                          .arg(now.at.left());
    }
    return faults;
}

// What an item draws, in the window: itself when it paints, else the union
// of what its shown children draw.
QRectF drawnRect(const QQuickItem* item)
{
    if (paints(item))
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QRectF drawn;
    for (const QQuickItem* child : item->childItems()) {
        if (child->isVisible() && child->opacity() > 0.01)
            drawn |= drawnRect(child);
    }
    return drawn;
}

// Where a run of `size` starts in a box of `inner` after `padding`, by the
// alignment's flag for the far end and for the middle.
qreal alignedStart(qreal padding, qreal inner, qreal size, int alignment, int farEnd, int middle)
{
    if (alignment & farEnd)
        return padding + inner - size;
    if (alignment & middle)
        return padding + (inner - size) / 2;
    return padding;
}

// A text's glyphs as wide as they are, where its alignment puts them, even
// past its own box.
QRectF wholeGlyphsOf(const QQuickItem* text)
{
    const auto number = [text](const char* name) { return text->property(name).toReal(); };
    const qreal width = number("contentWidth");
    const qreal x = alignedStart(number("leftPadding"), text->width() - number("leftPadding") - number("rightPadding"),
                                 width, text->property("effectiveHorizontalAlignment").toInt(), Qt::AlignRight,
                                 Qt::AlignHCenter);
    const QRectF box = glyphsOf(text);
    const QPointF at = text->mapToScene(QPointF(x, 0));
    return QRectF(at.x(), box.top(), width, box.height());
}

bool isAncestor(const QQuickItem* above, const QQuickItem* item)
{
    for (const QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up == above)
            return true;
    }
    return false;
}

// What stands on the line of `text` within `container`: texts, icons,
// pictures, controls and drawn shapes that are not the text's own parents.
QList<QRectF> neighboursOf(const QQuickItem* text, QQuickItem* container, const QRectF& line)
{
    QList<QRectF> found;
    const QRectF whole = container->mapRectToScene(QRectF(0, 0, container->width(), container->height()));
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible() || item->opacity() <= 0.01 || item == text)
            return;
        QRectF at;
        bool inside = false;
        if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
            if (!item->property("text").toString().trimmed().isEmpty())
                at = glyphsOf(item);
        } else if (item->inherits("QQuickControl") && !isAncestor(item, text)) {
            at = drawnRect(item);
        } else if (!isAncestor(item, text) && (isIcon(item) || item->inherits("QQuickImage"))) {
            at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        } else {
            if (!isAncestor(item, text) && paints(item)) {
                const QRectF shape = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                if (shape.width() * shape.height() < 0.5 * whole.width() * whole.height())
                    at = shape;
            }
            inside = true;
        }
        if (!at.isEmpty() && std::min(at.bottom(), line.bottom()) - std::max(at.top(), line.top()) > 1)
            found << at;
        if (inside) {
            for (QQuickItem* child : item->childItems())
                visit(child);
        }
    };
    for (QQuickItem* child : container->childItems())
        visit(child);
    return found;
}

// Whether `item` shows as a surface of its own around `text`: it draws, is
// a control, clips, or holds something drawn that covers it (a picture, a
// mask) beside the text.
bool isSurfaceAround(const QQuickItem* item, const QQuickItem* text)
{
    if (paints(item) || item->clip() || item->inherits("QQuickControl"))
        return true;
    const qreal area = item->width() * item->height();
    for (const QQuickItem* child : item->childItems()) {
        if (!child->isVisible() || child == text || isAncestor(child, text) || area <= 0)
            continue;
        const QRectF box = child->mapRectToItem(item, QRectF(0, 0, child->width(), child->height())) & item->boundingRect();
        const QString type = typeName(child);
        const bool holder = type == QLatin1String("QQuickItem") || type.startsWith(QLatin1String("QQuickRow"))
                            || type.startsWith(QLatin1String("QQuickColumn")) || type.startsWith(QLatin1String("QQuickGrid"))
                            || type == QLatin1String("QQuickFlow") || type == QLatin1String("QQuickMouseArea");
        if (box.width() * box.height() >= 0.9 * area && (!holder || !drawnRect(child).isEmpty()))
            return true;
    }
    return false;
}

// Texts that do not use the room they have: a text centred in a box
// narrower than itself, which cuts or spills it at both ends, and a text
// elided while the room it lacks stands free beside it (names included).
QStringList roomFaults(QQuickItem* root, const QRectF& window)
{
    QStringList faults;
    std::function<void(QQuickItem*, double)> visit = [&](QQuickItem* item, double opacity) {
        opacity *= item->opacity();
        if (!item->isVisible() || opacity <= 0.01)
            return;
        if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty()
            && item->property("color").value<QColor>().alpha() > 0 && item->width() > 0) {
            const QRectF whole = wholeGlyphsOf(item);
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const QQuickItem* parent = item->parentItem();
            const QRectF around = parent && parent->width() > 0
                                      ? parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height()))
                                      : QRectF();
            const auto beyondBoth = [&whole](const QRectF& frame) {
                return !frame.isEmpty() && whole.left() < frame.left() - 1 && whole.right() > frame.right() + 1;
            };
            const bool centred = item->property("effectiveHorizontalAlignment").toInt() & Qt::AlignHCenter;
            if ((centred && beyondBoth(box)) || beyondBoth(around))
                faults << QStringLiteral("\"%1\" (%2) is centred in a box narrower than itself (%3 wide in %4)")
                              .arg(item->property("text").toString(), whereWritten(item))
                              .arg(whole.width())
                              .arg(beyondBoth(box) ? box.width() : around.width());
            const bool elided = item->property("elide").toInt() != Qt::ElideNone
                                && item->property("truncated").toBool() && item->property("lineCount").toInt() == 1;
            if (elided) {
                // The container: the nearest parent shown as a surface, or the page.
                QQuickItem* container = item->parentItem();
                while (container && container != root && !isSurfaceAround(container, item))
                    container = container->parentItem();
                if (!container)
                    container = root;
                const QRectF frame =
                    container->mapRectToScene(QRectF(0, 0, container->width(), container->height())) & window;
                const QRectF glyphs = glyphsOf(item);
                // Room up to the next thing on the line, less a gap, or up to
                // the container's edge, less a margin.
                constexpr qreal gap = 8;
                constexpr qreal margin = 12;
                qreal right = frame.right() - margin;
                qreal left = frame.left() + margin;
                for (const QRectF& next : neighboursOf(item, container, glyphs)) {
                    if (next.left() >= glyphs.right() - 1)
                        right = std::min(right, next.left() - gap);
                    if (next.right() <= glyphs.left() + 1)
                        left = std::max(left, next.right() + gap);
                }
                const int horizontal = item->property("effectiveHorizontalAlignment").toInt();
                const qreal toRight = right - glyphs.right();
                const qreal toLeft = glyphs.left() - left;
                const qreal room = horizontal & Qt::AlignRight    ? toLeft
                                   : horizontal & Qt::AlignHCenter ? 2 * std::min(toLeft, toRight)
                                                                   : toRight;
                const qreal lacking = item->implicitWidth() - item->width();
                if (lacking > 0 && lacking <= room)
                    faults << QStringLiteral("\"%1\" (%2) is elided with room to spare (%3 px lacking, %4 px free)")
                                  .arg(item->property("text").toString(), whereWritten(item))
                                  .arg(lacking)
                                  .arg(room);
            }
        }
        for (QQuickItem* child : item->childItems())
            visit(child, opacity);
    };
    if (root)
        visit(root, opacityAbove(root));
    return faults;
}

// Whether spaced letters read as tracking in `text`: every letter of an
// alphabet written in separate letters. Korean and Chinese read the gaps as
// word breaks ("장 면" is two words) and Arabic letters lose their joining.
bool spacingReadsAsTracking(const QString& text)
{
    for (const char32_t letter : text.toUcs4()) {
        const QChar::Script script = QChar::script(letter);
        if (script != QChar::Script_Common && script != QChar::Script_Inherited && script != QChar::Script_Latin
            && script != QChar::Script_Greek && script != QChar::Script_Cyrillic)
            return false;
    }
    return true;
}

// A text's glyphs as wide and as high as they are, where its alignment puts
// them, even past its own box.
QRectF inkOf(const QQuickItem* text)
{
    const auto number = [text](const char* name) { return text->property(name).toReal(); };
    const qreal height = number("contentHeight");
    const qreal y = alignedStart(number("topPadding"), text->height() - number("topPadding") - number("bottomPadding"),
                                 height, text->property("verticalAlignment").toInt(), Qt::AlignBottom,
                                 Qt::AlignVCenter);
    const QRectF across = wholeGlyphsOf(text);
    return QRectF(across.left(), text->mapToScene(QPointF(0, y)).y(), across.width(), height);
}

// The card or pill an item is drawn on: its nearest parent that paints and
// is smaller than a sheet.
const QQuickItem* surfaceUnder(const QQuickItem* item, qreal windowArea)
{
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->isVisible() && paints(up) && !up->inherits("QQuickImage") && !isIcon(up)
            && up->width() * up->height() < 0.4 * windowArea)
            return up;
    }
    return nullptr;
}

// What spills out of the surface it is drawn on, or is cut where it should
// show whole: a text wider than its pill or card, an icon or a text standing
// past its card's edge, a label (not a name: a card half scrolled in may cut
// its name) cut at the side by the scroller it is in, and letters spaced
// apart in a script that reads the gaps as word breaks.
QStringList surfaceFaults(QQuickItem* root, const QRectF& window, const QStringList& names)
{
    QStringList faults;
    const qreal windowArea = window.width() * window.height();
    std::function<void(QQuickItem*, double)> visit = [&](QQuickItem* item, double opacity) {
        opacity *= item->opacity();
        if (!item->isVisible() || opacity <= 0.01)
            return;
        const bool text = item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty()
                          && item->property("color").value<QColor>().alpha() > 0;
        const bool icon = !text && isIcon(item) && item->width() > 0;
        if (text || icon) {
            const QString shown = text ? QStringLiteral("\"%1\" (%2)").arg(
                                             item->property("text").toString().replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                             whereWritten(item))
                                       : QStringLiteral("icon %1").arg(whereWritten(item));
            const QRectF ink = text ? inkOf(item) : item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const QQuickItem* surface = surfaceUnder(item, windowArea);
            // Cut by what clips between the item and its surface: the part a
            // scroller hides is not drawn past the card.
            QRectF drawn = ink & window;
            QRectF clipped = ink;
            for (const QQuickItem* up = item->parentItem(); up && up != surface && !drawn.isEmpty(); up = up->parentItem()) {
                if (up->clip()) {
                    const QRectF at = up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
                    drawn &= at;
                    clipped &= at;
                }
            }
            if (surface && !drawn.isEmpty()) {
                const QRectF card = surface->mapRectToScene(QRectF(0, 0, surface->width(), surface->height()));
                const QString what = whereWritten(surface);
                if (text && ink.width() > card.width() + 1)
                    faults << QStringLiteral("%1 is wider than its pill or card (%2 wide in %3 of %4)")
                                  .arg(shown)
                                  .arg(ink.width())
                                  .arg(card.width())
                                  .arg(what);
                else if (drawn.left() < card.left() - 1 || drawn.right() > card.right() + 1
                         || drawn.top() < card.top() - 1 || drawn.bottom() > card.bottom() + 1)
                    faults << QStringLiteral("%1 stands outside its card (%2 past the edge of %3)")
                                  .arg(shown)
                                  .arg(std::max({card.left() - drawn.left(), drawn.right() - card.right(),
                                                 card.top() - drawn.top(), drawn.bottom() - card.bottom()}))
                                  .arg(what);
            }
            // A label a scroller cuts at its side while part of it shows.
            const bool name = text && (kNameTexts.contains(item->objectName())
                                       || isUserName(item->property("text").toString(), names));
            if (text && !name && !clipped.isEmpty() && clipped.width() < ink.width() - 1
                && clipped.height() >= ink.height() - 1)
                faults << QStringLiteral("%1 is cut at the side (%2 of %3 px shown)")
                              .arg(shown)
                              .arg(clipped.width())
                              .arg(ink.width());
            if (text && item->property("font").value<QFont>().letterSpacing() != 0
                && !spacingReadsAsTracking(item->property("text").toString()))
                faults << QStringLiteral("%1 is spaced letter by letter").arg(shown);
        }
        if (icon)
            return;
        for (QQuickItem* child : item->childItems())
            visit(child, opacity);
    };
    if (root)
        visit(root, opacityAbove(root));
    return faults;
}

// The font a text is drawn in: its own, at the size its fitting chose.
QFont drawnFont(const QQuickItem* text)
{
    QFont font = text->property("font").value<QFont>();
    const QVariantMap info = text->property("fontInfo").value<QJSValue>().toVariant().toMap();
    if (const int pixels = info.value(QStringLiteral("pixelSize")).toInt(); pixels > 0)
        font.setPixelSize(pixels);
    return font;
}

// Where a wrapped text breaks its lines and how wide each line is, laid out
// as the text lays itself out.
struct WrappedLine {
    qsizetype start;
    qsizetype length;
    qreal width;
};
QList<WrappedLine> wrappedLines(const QQuickItem* text, const QString& shown)
{
    const auto number = [text](const char* name) { return text->property(name).toReal(); };
    QTextOption option;
    switch (text->property("wrapMode").toInt()) {
    case 1: // Text.WordWrap
        option.setWrapMode(QTextOption::WordWrap);
        break;
    case 3: // Text.WrapAnywhere
        option.setWrapMode(QTextOption::WrapAnywhere);
        break;
    default: // Text.Wrap
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        break;
    }
    option.setTextDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    QTextLayout layout(shown, drawnFont(text));
    layout.setTextOption(option);
    const qreal width = text->width() - number("leftPadding") - number("rightPadding");
    const int maximum = text->property("maximumLineCount").toInt();
    QList<WrappedLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maximum; line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    layout.endLayout();
    return lines;
}

// Runs `each` on every text below `root` a user can see: shown, not faded
// out, not empty, given room.
void forEachShownText(QQuickItem* root, const std::function<void(QQuickItem*)>& each)
{
    std::function<void(QQuickItem*, double)> visit = [&](QQuickItem* item, double opacity) {
        opacity *= item->opacity();
        if (!item->isVisible() || opacity <= 0.01)
            return;
        if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty()
            && item->property("color").value<QColor>().alpha() > 0 && item->width() > 0)
            each(item);
        for (QQuickItem* child : item->childItems())
            visit(child, opacity);
    };
    if (root)
        visit(root, opacityAbove(root));
}

// Wrapped texts that break a word: a line that starts inside a word
// ("Wohnzimme/r"), where no line may break, or a word wider than its line,
// which then stands past it. A word too long for its place is made smaller.
QStringList wordBreakFaults(QQuickItem* root)
{
    QStringList faults;
    forEachShownText(root, [&faults](QQuickItem* text) {
        if (text->property("wrapMode").toInt() == 0 || text->property("textFormat").toInt() != Qt::PlainText)
            return;
        const QString shown = text->property("text").toString();
        const qreal room = text->width() - text->property("leftPadding").toReal() - text->property("rightPadding").toReal();
        const QString where = QStringLiteral("\"%1\" (%2)").arg(QString(shown).replace(u'\n', u' '), whereWritten(text));
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, shown);
        for (const WrappedLine& line : wrappedLines(text, shown)) {
            breaks.setPosition(line.start);
            if (line.start > 0 && !breaks.isAtBoundary())
                faults << QStringLiteral("%1 breaks inside a word (\"%2/%3\")")
                              .arg(where, shown.left(line.start).section(u' ', -1), shown.mid(line.start).section(u' ', 0, 0));
            else if (line.width > room + 1)
                faults << QStringLiteral("%1 has a word wider than its line (%2 wide in %3)").arg(where).arg(line.width).arg(room);
        }
    });
    return faults;
}

// The card a text is drawn on: its nearest parent that paints, or a shape
// drawn under it by a parent (a sibling before it, or before one of its
// parents), no larger than a card.
const QQuickItem* cardUnder(const QQuickItem* text, const QRectF& glyphs, qreal windowArea)
{
    const auto isCard = [windowArea](const QQuickItem* item) {
        return item->isVisible() && item->opacity() > 0.01 && paints(item) && !item->inherits("QQuickImage")
               && !isIcon(item) && !item->inherits("QQuickShape")
               && item->width() * item->height() < 0.4 * windowArea;
    };
    for (const QQuickItem* up = text; up->parentItem(); up = up->parentItem()) {
        const QQuickItem* parent = up->parentItem();
        for (const QQuickItem* sibling : parent->childItems()) {
            if (sibling == up)
                break;
            if (isCard(sibling)
                && sibling->mapRectToScene(QRectF(0, 0, sibling->width(), sibling->height())).contains(glyphs.center()))
                return sibling;
        }
        if (isCard(parent))
            return parent;
    }
    return nullptr;
}

// Texts that fill their card from one side to the other, without the room
// the card keeps around what it holds.
QStringList paddingFaults(QQuickItem* root, const QRectF& window)
{
    constexpr qreal padding = 4;
    QStringList faults;
    const qreal windowArea = window.width() * window.height();
    forEachShownText(root, [&](QQuickItem* text) {
        const QRectF ink = inkOf(text);
        const QQuickItem* card = cardUnder(text, ink, windowArea);
        if (!card)
            return;
        const QRectF at = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const qreal left = ink.left() - at.left();
        const qreal right = at.right() - ink.right();
        if (left < padding && right < padding)
            faults << QStringLiteral("\"%1\" (%2) fills its card edge to edge (%3 and %4 px to the sides of %5)")
                          .arg(text->property("text").toString().replace(u'\n', u' '), whereWritten(text))
                          .arg(left)
                          .arg(right)
                          .arg(whereWritten(card));
    });
    return faults;
}

// The world a new user with a few lights sees: three simulated lights
// connected, two scenes of their own, a room and thirty days of energy use.
// A Pictures folder of the user's own, as the picture chooser opens it: a
// folder and a picture in it, so that the chooser shows rows of both kinds.
QString picturesOf(const TempAppDirs& dirs)
{
    const QString folder = dirs.root() + QStringLiteral("/Pictures");
    QDir().mkpath(folder + QStringLiteral("/Holidays"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(255, 140, 40));
    picture.save(folder + QStringLiteral("/sunset.png"));
    QDir().mkpath(dirs.configHome());
    QFile dirsFile(dirs.configHome() + QStringLiteral("/user-dirs.dirs"));
    if (dirsFile.open(QIODevice::WriteOnly))
        dirsFile.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\n").arg(folder).toUtf8());
    return folder;
}

struct World {
    TempAppDirs dirs;
    QString pictures = picturesOf(dirs);
    SimulatedLightSet lights{{SimulatedLightProfile::forIndex(1), SimulatedLightProfile::forIndex(2),
                              SimulatedLightProfile::forIndex(3)}};
    MainWindow window;
    // Channels of the walk's own: no plug-in answers on them unless a page
    // stands in for one.
    Messenger channels;
    AppMain app{window, &channels};
    QList<BleDevice*> devices;
    QString photo;

    void seed()
    {
        // The first light wakes and puts to sleep, so that the programs tab
        // shows a card of each kind.
        for (const auto& [slot, hour, wakeOrSleep] :
             {std::tuple{0, 7, WakeOrSleep::wake}, std::tuple{1, 22, WakeOrSleep::sleep}}) {
            ProgramScheduleData program;
            program.slotIndex = slot;
            program.timestamp = QDateTime(QDate(2026, 1, 6), QTime(hour, 30)).toSecsSinceEpoch();
            program.wakeOrSleep = wakeOrSleep;
            program.style = wakeOrSleep == WakeOrSleep::wake ? TimerStyle::sunrise : TimerStyle::sunset;
            program.enabled = true;
            const std::vector<int> values = program.toPacketValue();
            std::array<std::uint8_t, 10> bytes{};
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = std::uint8_t(values[i]);
            lights.lights[0]->mutableState().timerSlots[std::size_t(slot)] = bytes;
        }
        for (std::size_t i = 0; i < lights.lights.size(); ++i) {
            BleDevice* device = lights.take(i);
            QCoro::waitFor(DeviceManager::instance().addDevice(device));
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt,
                                              QDateTime::currentDateTime(), std::nullopt});
            devices << device;
        }
        // The first light is a strip that knows its length, so that its
        // settings offer the length sheet.
        devices[0]->capabilities()->markLightStripLengthSupported();
        devices[0]->lightStripLength()->setTotalLength(8);
        const QList<QColor> warm{QColor(255, 140, 40), QColor(255, 60, 90), QColor(120, 40, 255)};
        int id = 900;
        for (const char* name : {"Evening by the window", "Reading"}) {
            SceneManager::instance().addScene(SceneModel({.id = id++,
                                                          .name = QString::fromUtf8(name),
                                                          .colorDataList = ColorListExtension::toXyyColorDataList(warm),
                                                          .type = SceneType::gradient}));
        }
        AreaManager::instance().saveArea(QStringLiteral("bedroom"), QStringLiteral("Bedroom"), QStringLiteral("bed"),
                                         {devices[0]->id(), devices[1]->id()});
        // About a tenth of a kWh a day: the average sits on an axis tick.
        for (SimulatedLight* light : lights.lights) {
            for (int day = 0; day < SimulatedLight::kEnergyDays; ++day)
                light->mutableState().dailyEnergyRaw[std::size_t(day)] = std::uint32_t(600 + 100 * (day % 9));
            light->mutableState().todayEnergyRaw = 830;
            light->mutableState().totalEnergyRaw = 123456;
            light->mutableState().currentPowerRaw = 52500;
        }
        photo = dirs.root() + QStringLiteral("/photo.png");
        QImage picture(360, 240, QImage::Format_RGB32);
        picture.fill(QColor(255, 140, 40));
        picture.save(photo);
    }
};

// Answers for the capture plug-in, which the App does not reach in the walk:
// screen capture allowed and nothing more, or (with false) no plug-in again.
void capturePluginGrants(World& world, bool grants)
{
    const MethodChannel channel(world.channels, QString::fromLatin1(MireluneService::kMethodChannel),
                                ChannelSide::platform);
    if (!grants) {
        channel.setMethodCallHandler({});
        return;
    }
    channel.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        if (call.method == QLatin1String("checkPermission"))
            result.success(0);
        else
            result.notImplemented();
    });
}

// One way in to a page; false when the page could not be opened.
struct Page {
    QString name;
    std::function<bool(World&, AppNavigator&)> open;
    // A sheet or dialog the page opened: only its own texts are looked at,
    // the page below it is covered.
    QString within = {};
    // Taps that undo what the opening did on the tabs, which stay.
    QStringList leaveBy = {};
    // What else undoes it, after those taps.
    std::function<void(World&)> leave = {};
    // What the page shows, where no name leads to it.
    std::function<QQuickItem*(World&)> scope = {};
};

QString deviceId(World& world) { return world.devices.value(0) ? world.devices[0]->id() : QString(); }

// A tap on the middle of the shown item of that name, once the pages are
// at rest; false when there is no such item on screen.
bool tapOn(World& world, AppNavigator& navigator, const QString& name)
{
    QQuickItem* shell = world.window.contentItem();
    if (!waitUntil([&] { return routesAtRest(world.window.rootObject(), navigator); }, 5000)
        || !waitUntil([&] { return findItem(shell, name) && findItem(shell, name)->isVisible(); }, 5000))
        return false;
    QQuickItem* item = findItem(shell, name);
    QTest::mouseClick(&world.window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return true;
}

void tapMiddle(World& world, QQuickItem* item)
{
    QTest::mouseClick(&world.window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// A tab of the main page, tapped in its tab bar, then what `taps` name on it.
Page tab(const QString& name, int index, const QStringList& taps = {})
{
    return {name, [index, taps](World& world, AppNavigator& navigator) {
                if (!tapOn(world, navigator, QStringLiteral("tabItem%1").arg(index)))
                    return false;
                for (const QString& next : taps) {
                    if (!tapOn(world, navigator, next))
                        return false;
                }
                return true;
            }};
}

// A route pushed, then what `taps` name on its page.
Page routeThenTaps(const QString& name, const QString& route, std::function<QVariantMap(World&)> arguments,
                   const QStringList& taps)
{
    return {name, [route, arguments, taps](World& world, AppNavigator& navigator) {
                if (!navigator.pushNamed(route, arguments ? arguments(world) : QVariantMap{}))
                    return false;
                for (const QString& next : taps) {
                    if (!tapOn(world, navigator, next))
                        return false;
                }
                return true;
            }};
}

Page sheet(Page opening, const QString& within, const QStringList& leaveBy = {})
{
    opening.within = within;
    opening.leaveBy = leaveBy;
    return opening;
}

// A sheet of the Rhythm tab, which its controller opens.
Page rhythmSheet(const QString& name, const QString& within,
                 std::function<void(DesktopRhythmSyncController&)> open)
{
    return sheet(Page{name,
                      [open = std::move(open)](World&, AppNavigator& navigator) {
                          if (!navigator.pushNamed(QStringLiteral("/music-sync")))
                              return false;
                          auto sync = ServiceRegistry::instance().find<DesktopRhythmSyncController>();
                          if (!sync)
                              return false;
                          open(*sync);
                          return true;
                      }},
                 within);
}

// The pages as the interface reaches them. The desktop sync debug page has
// no way in from the interface.
const QList<Page>& pages()
{
    const auto route = [](const char* name, std::function<QVariantMap(World&)> arguments = {}) {
        return Page{QString::fromLatin1(name), [name, arguments](World& world, AppNavigator& navigator) {
                        return navigator.pushNamed(QString::fromLatin1(name),
                                                   arguments ? arguments(world) : QVariantMap{});
                    }};
    };
    const auto light = [](World& world) { return QVariantMap{{QStringLiteral("deviceId"), deviceId(world)}}; };
    const auto bedroom = [](World&) {
        return QVariantMap{{QStringLiteral("areaId"), QStringLiteral("bedroom")},
                           {QStringLiteral("areaName"), QStringLiteral("Bedroom")}};
    };
    // A page of the light's settings sheet, pushed over the sheet as the sheet does.
    const auto sheetPage = [light](const char* name, const char* file,
                                   std::function<void(RouteBindingScope&)> binding = {}) {
        return Page{QString::fromLatin1(name), [light, file, binding](World& world, AppNavigator& navigator) {
                        return navigator.pushNamed(QString::fromLatin1(SettingsRoutes::kDeviceSetting), light(world))
                            && navigator.pushPage(SettingsRoutes::view(file), light(world), binding);
                    }};
    };
    const auto picker = [light](const char* name, ColorPickerPageMode mode, const QStringList& taps = {}) {
        return Page{QString::fromLatin1(name), [light, mode, taps](World& world, AppNavigator& navigator) {
                        if (!navigator.pushNamed(QStringLiteral("/color-picker"), light(world)))
                            return false;
                        auto controller = ServiceRegistry::instance().find<ColorPickerController>();
                        if (!controller)
                            return false;
                        controller->selectPageMode(mode);
                        for (const QString& next : taps) {
                            if (!tapOn(world, navigator, next))
                                return false;
                        }
                        return true;
                    }};
    };
    static const QList<Page> list{
        tab(QStringLiteral("home tab"), 0),
        tab(QStringLiteral("programs tab"), 1),
        tab(QStringLiteral("rhythm tab"), 2),
        tab(QStringLiteral("settings tab"), 3),
        sheet(tab(QStringLiteral("home add sheet"), 0, {QStringLiteral("headerAdd")}), QStringLiteral("homeAddSheet"),
              {QStringLiteral("addSheetCancel")}),
        Page{QStringLiteral("home editing"),
             [](World& world, AppNavigator& navigator) {
                 return tab({}, 0, {QStringLiteral("headerMore")}).open(world, navigator);
             },
             {},
             {QStringLiteral("headerDone")}},
        // Everything chosen: the actions read "deselect all". The delete bar
        // then floats over the tiles, which scroll out from under it: only
        // what scrolls is looked at.
        Page{QStringLiteral("home editing, all selected"),
             [](World& world, AppNavigator& navigator) {
                 return tab({}, 0, {QStringLiteral("headerMore"), QStringLiteral("scenesSelectAll"),
                                    QStringLiteral("lightsSelectAll")})
                     .open(world, navigator);
             },
             {},
             {QStringLiteral("headerDone")},
             {},
             [](World& world) { return findItem(world.window.contentItem(), QStringLiteral("homeScroll")); }},
        route("/scan"),
        route("/scene-pod"),
        route("/finish-create-scene",
              [](World& world) {
                  return QVariantMap{
                      {QStringLiteral("imageFile"), world.photo},
                      {QStringLiteral("colors"),
                       QVariantList{QColor(255, 140, 40), QColor(255, 60, 90), QColor(120, 40, 255)}},
                      {QStringLiteral("colorTemperature"), 3200}};
              }),
        route("/area-detail", bedroom),
        sheet(routeThenTaps(QStringLiteral("room sheet"), QStringLiteral("/area-detail"), bedroom,
                            {QStringLiteral("areaEdit")}),
              QStringLiteral("createAreaSheet"), {QStringLiteral("createAreaClose")}),
        picker("/color-picker (temperature)", ColorPickerPageMode::temperature),
        picker("/color-picker (colour)", ColorPickerPageMode::standardPage),
        picker("/color-picker (special)", ColorPickerPageMode::specialPage),
        picker("/color-picker (effects)", ColorPickerPageMode::effect),
        Page{QStringLiteral("effect detail"),
             [light](World& world, AppNavigator& navigator) {
                 if (!navigator.pushNamed(QStringLiteral("/color-picker"), light(world)))
                     return false;
                 std::shared_ptr<ColorPickerController> controller;
                 QString preset;
                 // The presets are read once the effects panel is shown, as
                 // the user opens a preset from there.
                 waitUntil([&] {
                     controller = ServiceRegistry::instance().find<ColorPickerController>();
                     if (controller && controller->pageMode() != ColorPickerPageMode::effect)
                         controller->selectPageMode(ColorPickerPageMode::effect);
                     for (int type = 0; controller && preset.isEmpty() && type < 8; ++type)
                         preset =
                             controller->effectPresetCards(type).value(0).toMap().value(QStringLiteral("id")).toString();
                     return !preset.isEmpty();
                 }, 5000);
                 if (preset.isEmpty())
                     return false;
                 controller->openEffectPreset(preset);
                 return navigator.currentRoute() == EffectDetailController::kRoute;
             }},
        sheet(picker("save sheet", ColorPickerPageMode::standardPage, {QStringLiteral("pickerSaveButton")}),
              QStringLiteral("saveSceneSheet")),
        sheet(picker("colour wheel style", ColorPickerPageMode::standardPage, {QStringLiteral("pickerPointStyleButton")}),
              QStringLiteral("colorWheelStyleDialog")),
        sheet(routeThenTaps(QStringLiteral("scene gallery"), QStringLiteral("/scene-pod"), {},
                            {QStringLiteral("sceneCard")}),
              QStringLiteral("sceneGallery")),
        // A scene of the user's selected, then its more button.
        Page{QStringLiteral("scene more sheet"),
             [](World& world, AppNavigator& navigator) {
                 if (!tapOn(world, navigator, QStringLiteral("tabItem0")))
                     return false;
                 QQuickItem* shell = world.window.contentItem();
                 const QString name = QStringLiteral("sceneTile:900");
                 if (!waitUntil([&] { return loadedItem(findItem(shell, name)) != nullptr; }, 5000))
                     return false;
                 const QPointer<QQuickItem> tile = findItem(shell, name);
                 tapMiddle(world, findItem(tile, QStringLiteral("sceneTap")));
                 // The selected tile widens, its buttons with it.
                 const auto more = [&] { return tile ? findItem(tile, QStringLiteral("sceneMore")) : nullptr; };
                 if (!waitUntil([&] { return tile && tile->width() == 152.0 && more() && more()->isVisible(); }, 5000))
                     return false;
                 tapMiddle(world, more());
                 return true;
             },
             QStringLiteral("sceneMoreSheet"),
             {},
             [](World& world) {
                 // A tap above the sheet closes it; the scene is let go, so
                 // that Home looks the same in the next language.
                 QTest::mouseClick(&world.window, Qt::LeftButton, {}, QPoint(world.window.width() / 2, 10));
                 if (auto scenes = ServiceRegistry::instance().find<HomeSceneController>())
                     scenes->clearCurrentScene();
             }},
        Page{QStringLiteral("photo colour dialog"),
             [](World& world, AppNavigator& navigator) {
                 auto home = ServiceRegistry::instance().find<HomeController>();
                 if (!home || !tapOn(world, navigator, QStringLiteral("tabItem0")))
                     return false;
                 home->imagePicked(QUrl::fromLocalFile(world.photo));
                 return waitUntil([&] { return !home->pendingColors().isEmpty(); }, 10000);
             },
             QStringLiteral("homeColorDialog"),
             {},
             [](World&) {
                 if (auto home = ServiceRegistry::instance().find<HomeController>())
                     home->cancelColorSelection();
             }},
        // Qt's own chooser, which quorvel falls back to without a desktop one.
        Page{QStringLiteral("fallback file chooser"),
             tab({}, 0, {QStringLiteral("createSceneFromImageEntry")}).open,
             {},
             {},
             [](World& world) {
                 QQuickItem* home = findItem(world.window.contentItem(), QStringLiteral("homePage"));
                 if (QObject* picker = home ? home->findChild<QObject*>(QStringLiteral("homePhotoPicker")) : nullptr)
                     QMetaObject::invokeMethod(picker, "reject");
             },
             [](World&) -> QQuickItem* {
                 // The dialog's own item, in the chooser's window.
                 if (!waitUntil([&] { return findItem(pictureChooserContent(), QStringLiteral("fileDialogListView")) != nullptr; },
                                5000))
                     return nullptr;
                 QQuickItem* shell = pictureChooserContent();
                 QQuickItem* at = findItem(shell, QStringLiteral("fileDialogListView"));
                 while (at && at->parentItem() && at->parentItem()->parentItem() != shell)
                     at = at->parentItem();
                 return at;
             }},
        route("/music-sync"),
        // Screen capture allowed, as the capture plug-in answers on a desktop
        // that grants it: the video mode's target and audio rows.
        Page{QStringLiteral("rhythm tab, screen mode"),
             [](World& world, AppNavigator& navigator) {
                 capturePluginGrants(world, true);
                 if (!navigator.pushNamed(QStringLiteral("/music-sync")))
                     return false;
                 auto sync = ServiceRegistry::instance().find<DesktopRhythmSyncController>();
                 if (!sync)
                     return false;
                 sync->refreshPermission();
                 sync->setSelectedCategoryIndex(DesktopRhythmSyncController::kVideo);
                 return waitUntil([&] { return sync->permissionGranted(); }, 5000);
             },
             {},
             {},
             [](World& world) {
                 capturePluginGrants(world, false);
                 if (auto sync = ServiceRegistry::instance().find<DesktopRhythmSyncController>()) {
                     sync->setSelectedCategoryIndex(DesktopRhythmSyncController::kMusic);
                     sync->refreshPermission();
                     waitUntil([&] { return !sync->isCheckingPermission(); }, 5000);
                 }
             }},
        rhythmSheet(QStringLiteral("rhythm light picker"), QStringLiteral("musicSyncDevicePickerSheet"),
                    [](DesktopRhythmSyncController& sync) { sync.openDevicePicker(); }),
        rhythmSheet(QStringLiteral("rhythm palette editor"), QStringLiteral("musicPaletteEditorSheet"),
                    [](DesktopRhythmSyncController& sync) { sync.requestPaletteEditor(QString()); }),
        route("/entertainment-space"),
        route(ProgramRoutes::kFunctionPicker),
        route(ProgramRoutes::kDevicePicker, [](World&) { return ProgramDevicePickerArguments{}.toRouteArguments(); }),
        route(ProgramRoutes::kEditor,
              [](World& world) {
                  return ProgramWakeSleepEditorArguments{ProgramFunctionType::wakeUp, world.devices.value(0), {}}
                      .toRouteArguments();
              }),
        route("/feedback"),
        route("/contact-us"),
        route("/web-view",
              [](World&) {
                  return QVariantMap{{QStringLiteral("title"), quorvel::tr(QStringLiteral("privacyPolicy"))},
                                     {QStringLiteral("htmlContent"), QStringLiteral("<p>quorvel</p>")}};
              }),
        route(SettingsRoutes::kDeviceSetting, light),
        sheet(routeThenTaps(QStringLiteral("strip length sheet"), QString::fromLatin1(SettingsRoutes::kDeviceSetting),
                            light, {QStringLiteral("rowStripLength")}),
              QStringLiteral("lengthSheet"), {QStringLiteral("lengthCancel")}),
        sheet(routeThenTaps(QStringLiteral("rename dialog"), QString::fromLatin1(SettingsRoutes::kDeviceSetting),
                            light, {QStringLiteral("rowName")}),
              QStringLiteral("renameDialog")),
        sheet(routeThenTaps(QStringLiteral("reset confirmation"), QString::fromLatin1(SettingsRoutes::kDeviceSetting),
                            light, {QStringLiteral("rowReset")}),
              QStringLiteral("confirmSheet")),
        route(SettingsRoutes::kDeviceTimeAdjust, light),
        route(SettingsRoutes::kDevicePowSetting, light),
        sheetPage("switch type", "DeviceSwitchTypePage.qml"),
        sheetPage("power statistics", "DevicePowerStatsPage.qml", &DevicePowerStatsBinding::dependencies),
        Page{QStringLiteral("firmware update"),
             [light](World& world, AppNavigator& navigator) {
                 return navigator.pushPage(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/UpdatePromptView.qml")),
                                           light(world));
             }},
    };
    return list;
}

// One window for the whole program, as the application has: the start-up
// sequence runs once per process. Each language walks every page.
class LabelFitTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        s_world = new World;
        s_world->window.show();
        QCoro::waitFor(s_world->app.run());
        ASSERT_EQ(s_world->app.outcome(), AppMain::Outcome::uiStarted);
        s_world->seed();
        ASSERT_EVENTUALLY(findItem(s_world->window.rootObject(), QStringLiteral("tabItem0")), 10000);
        // The shipped effect presets are seeded after the first frame; the
        // picker reads them when it opens.
        ASSERT_EVENTUALLY(ServiceRegistry::instance().find<EffectPresetRepository>()
                              && !ServiceRegistry::instance().find<EffectPresetRepository>()->loadSections().isEmpty(),
                          10000);
    }

    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }

    AppNavigator& navigator() { return *s_world->app.navigator(); }
    QQuickItem* root() { return s_world->window.rootObject(); }

    // Back to the tabs, every page at rest.
    void backHome()
    {
        navigator().popUntil(QStringLiteral("/"));
        ASSERT_EVENTUALLY(routesAtRest(root(), navigator()), 5000);
    }

    // The page's texts once they have come to rest: transitions, fades and
    // the first reads of the lights run in real time. A page that keeps
    // moving past the bound is taken as it is then.
    QList<ShownText> textsAtRest(const QRectF& window, const QString& within, QQuickItem* scope = nullptr)
    {
        QList<ShownText> last;
        int unchanged = 0;
        QElapsedTimer waited;
        waited.start();
        while (unchanged < 3 && waited.elapsed() < 5000) {
            QTest::qWait(150);
            const QList<ShownText> now = shownTexts(scope                ? scope
                                                    : within.isEmpty() ? topRouteHost(root(), navigator())
                                                                       : sheetItem(within),
                                                    window);
            unchanged = now == last ? unchanged + 1 : 0;
            last = now;
        }
        return last;
    }

    // What a sheet or dialog of that name shows: a popup's content, or the
    // item itself.
    QQuickItem* sheetItem(const QString& name)
    {
        QQuickItem* shell = s_world->window.contentItem();
        if (QQuickItem* item = findItem(shell, name))
            return item;
        // A popup draws in the window's overlay, in an item of its own.
        for (QQuickItem* layer : shell->childItems()) {
            for (QQuickItem* drawn : layer->childItems()) {
                if (drawn->parent() && drawn->parent()->objectName() == name)
                    return drawn;
            }
        }
        return nullptr;
    }

    void grab(const QString& page, const QString& locale)
    {
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QString file = page;
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        s_world->window.grabWindow().save(QStringLiteral("%1/%2_%3.png").arg(folder, file, locale));
    }

    // Whether QUORVEL_LABEL_PAGES asks for this page (every page without it).
    static bool chosen(const Page& page)
    {
        const QString wanted = qEnvironmentVariable("QUORVEL_LABEL_PAGES");
        if (wanted.isEmpty())
            return true;
        for (const QString& part : wanted.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (page.name.contains(part.trimmed(), Qt::CaseInsensitive))
                return true;
        }
        return false;
    }

    // Opens the page, takes what it shows once at rest, and leaves it.
    // `width` is that of the window the page stands in (a chooser has a window
    // of its own).
    void look(const Page& page, const QString& locale, QList<ShownText>& texts, QList<Placed>& placed, bool& opened,
              qreal& width, QStringList* room = nullptr)
    {
        width = s_world->window.width();
        opened = page.open(*s_world, navigator());
        if (!opened) {
            backHome();
            return;
        }
        ASSERT_EVENTUALLY(routesAtRest(root(), navigator()), 5000);
        const QPointer<QQuickItem> scope = page.scope ? page.scope(*s_world) : nullptr;
        if (page.scope && !scope) {
            opened = false;
            if (page.leave)
                page.leave(*s_world);
            backHome();
            return;
        }
        const QSize size = scope && scope->window() ? scope->window()->size() : s_world->window.size();
        const QRectF window(QPointF(0, 0), size);
        width = size.width();
        texts = textsAtRest(window, page.within, scope);
        QQuickItem* shown = scope                   ? scope.data()
                            : page.within.isEmpty() ? topRouteHost(root(), navigator())
                                                    : sheetItem(page.within);
        placed = placedItems(shown, window);
        if (room)
            *room = roomFaults(shown, window) + surfaceFaults(shown, window, userNames()) + wordBreakFaults(shown)
                    + paddingFaults(shown, window);
        grab(page.name, locale);
        for (const QString& leave : page.leaveBy)
            EXPECT_TRUE(tapOn(*s_world, navigator(), leave)) << leave.toStdString();
        if (page.leave)
            page.leave(*s_world);
        if (!page.within.isEmpty()) {
            // A closing sheet still takes the taps meant for the next page.
            EXPECT_TRUE(waitUntil([&] {
                QQuickItem* open = sheetItem(page.within);
                return !open || !open->isVisible() || (open->inherits("QQuickLoader") && !loadedItem(open))
                       || navigator().depth() > 1;
            }, 5000)) << page.name.toStdString();
        }
        backHome();
    }

    // Walks the pages in that language and gathers what is wrong with them.
    // Right to left, each page is held against its English look, taken first
    // where this run has not walked it in English.
    void walk(const QString& locale, const QList<Page>& list, QStringList& faults)
    {
        const bool mirrored = locale == QLatin1String("ar_AE");
        for (const Page& page : list) {
            qreal width = s_world->window.width();
            if (!chosen(page))
                continue;
            QList<ShownText> texts;
            QList<Placed> placed;
            bool opened = false;
            if (mirrored && !s_english.contains(page.name)) {
                Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
                backHome();
                look(page, QStringLiteral("en_US"), texts, placed, opened, width);
                if (opened)
                    s_english.insert(page.name, placed);
                else
                    faults << QStringLiteral("%1, en_US: the page could not be opened").arg(page.name);
            }
            Translator::instance().setLocale(LocaleId::fromName(locale));
            backHome();
            QStringList room;
            look(page, locale, texts, placed, opened, width, &room);
            if (!opened) {
                faults << QStringLiteral("%1, %2: the page could not be opened").arg(page.name, locale);
                continue;
            }
            if (locale == QLatin1String("en_US"))
                s_english.insert(page.name, placed);
            QStringList found = faultsOf(texts, userNames()) + coverFaults(placed) + room;
            if (mirrored)
                found += mirrorFaults(s_english.value(page.name), placed, width);
            if (texts.isEmpty())
                found << QStringLiteral("nothing is shown");
            for (const QString& fault : found)
                faults << QStringLiteral("%1, %2: %3").arg(page.name, locale, fault);
        }
    }

    static inline World* s_world = nullptr;
    // Each page's icons, controls and texts as English places them.
    static inline QHash<QString, QList<Placed>> s_english;
};

TEST_P(LabelFitTest, EveryPageShowsItsLabelsWholeAndApart)
{
    QStringList faults;
    walk(QString::fromLatin1(GetParam()), pages(), faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

// Home before the first light is added, once every other page is walked:
// the lights go for good.
TEST_P(LabelFitTest, HomeWithNoLightsShowsItsLabelsWholeAndApart)
{
    backHome();
    for (BleDevice* device : QList<BleDevice*>(DeviceManager::instance().devices()))
        QCoro::waitFor(DeviceManager::instance().removeDevice(device));
    s_world->devices.clear();
    QStringList faults;
    walk(QString::fromLatin1(GetParam()), {tab(QStringLiteral("home with no lights"), 0)}, faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(TenLanguages, LabelFitTest,
                         ::testing::Values("en_US", "de_DE", "zh_CN", "ar_AE", "zh_TW", "ja_JP", "ko_KR", "fr_FR",
                                           "es_ES", "ru_RU"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
