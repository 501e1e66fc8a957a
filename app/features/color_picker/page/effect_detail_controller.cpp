/*
 * Drives the preset detail page. The route arguments carry the picker controller and the preset,
 * and the binding turns them into a lazily built EffectDetailController. That controller keeps a
 * draft EffectData that each edit replaces and sends to the light through the picker. The buttons
 * go through runAndLeave and runPageAction, which serialise them with isBusy and then pop the
 * route or log and toast the error. A colour sheet maps a touch through EffectPaletteColorMapper
 * into the draft.
 */
#include "features/color_picker/page/effect_detail_controller.h"

#include "core/color/color_space_converter.h"
#include "core/color/gamut_constrainer.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/services/app_toast.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/page/color_picker_controller.h"
#include "l10n/shown_numbers.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"
#include "route/route_binding_scope.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// toRouteArguments and fromRouteArguments must use the same keys.
const QString kPickerKey = QStringLiteral("pickerController");
const QString kPresetKey = QStringLiteral("preset");

EffectData initialFor(const ColorPickerController* picker, const EffectPresetDefinition& preset)
{
    // When the light already plays this effect type, the page starts from what it plays, so
    // opening the page does not change the light. Otherwise (no picker, no device, another type)
    // it starts from the preset's values.
    if (picker) {
        if (const std::optional<EffectData> current = picker->currentEffectData();
            current && current->type == preset.effectType)
            return *current;
    }
    return preset.toEffectData();
}

} // namespace

// ---- arguments and binding ----

QVariantMap EffectDetailPageArguments::toRouteArguments() const
{
    // The picker is stored as a plain QObject*; if the picker is gone it is null and
    // fromRouteArguments refuses.
    return {{kPickerKey, QVariant::fromValue<QObject*>(pickerController.data())},
            {kPresetKey, QVariant::fromValue(preset)}};
}

std::optional<EffectDetailPageArguments> EffectDetailPageArguments::fromRouteArguments(const QVariantMap& arguments)
{
    // qobject_cast gives null for a missing entry or an object of another class.
    auto* picker = qobject_cast<ColorPickerController*>(arguments.value(kPickerKey).value<QObject*>());
    const QVariant preset = arguments.value(kPresetKey);
    if (!picker || !preset.canConvert<EffectPresetDefinition>())
        return std::nullopt;
    return EffectDetailPageArguments{picker, preset.value<EffectPresetDefinition>()};
}

void EffectDetailBinding::dependencies(RouteBindingScope& scope)
{
    const std::optional<EffectDetailPageArguments> arguments =
        EffectDetailPageArguments::fromRouteArguments(scope.arguments);
    if (!arguments) {
        AppLog::print(QStringLiteral("[EffectDetailBinding] No picker or preset; the page is not opened"));
        scope.refuse();
        return;
    }
    const EffectDetailPageArguments args = *arguments;
    // The arguments are captured by value, and the controller is built only on first request. The
    // deleter sets m_closed through onClose before deleteLater, so a page action still awaiting no
    // longer touches isBusy. onInit previews the draft at once.
    scope.lazyPut<EffectDetailController>([args] {
        std::shared_ptr<EffectDetailController> controller(
            new EffectDetailController(args.pickerController, args.preset), [](EffectDetailController* c) {
                c->onClose();
                c->deleteLater();
            });
        controller->onInit();
        return controller;
    });
}

// ---- colour mapper ----

EffectPaletteColorMapper::EffectPaletteColorMapper() : m_pickerMapper(HueCppPickerMapper::instance()) {}

XYYColor EffectPaletteColorMapper::colorFromDisplayPoint(QPointF point) const
{
    // Reads the display colour at the point, converts it to CIE xy, constrains xy to the gamut,
    // and keeps the point and display colour alongside.
    const QColor display = m_pickerMapper.displayPointToDisplayColor(point, false);
    const QPointF xy = ColorSpaceConverter::rgbToXy(display.redF(), display.greenF(), display.blueF());
    const QPointF clamped = GamutConstrainer().constrain(xy);
    return XYYColor::fromComponents(clamped, point, display);
}

QPointF EffectPaletteColorMapper::displayPointFor(const XYYColor& color) const
{
    return m_pickerMapper.xyToDisplayPoint(color.toCieXY(), false);
}

// ---- controller ----

EffectDetailController::EffectDetailController(ColorPickerController* picker, EffectPresetDefinition preset,
                                               QObject* parent)
    : QObject(parent)
    , m_picker(picker)
    , m_preset(std::move(preset))
    , m_initialEffectData(initialFor(picker, m_preset))
    , m_draft(m_initialEffectData)
    , m_sheetColor(m_draft.color)
{
    // A user preset shows its title; a built-in one shows its subtitle, or its raw title when the
    // subtitle is empty.
    if (isCustomPreset())
        m_title = m_preset.localizedTitle();
    else
        m_title = m_preset.localizedSubtitle().isEmpty() ? m_preset.title : m_preset.localizedSubtitle();
}

bool EffectDetailController::isBuiltInPreset() const
{
    return ColorPickerController::isBuiltInPreset(m_preset.id);
}

void EffectDetailController::onInit()
{
    previewDraft();
}

void EffectDetailController::onClose()
{
    m_closed = true;
}

QString EffectDetailController::brightnessText() const
{
    // Brightness 0–255 is shown as a percent clamped to 1–100: 128 becomes 50.2, rounded to "50%",
    // and 0 is shown as "1%".
    const int percent = std::clamp(int(std::lround(m_draft.brightness / 255.0 * 100.0)), 1, 100);
    return ShownNumbers::integer(percent) + QLatin1Char('%');
}

void EffectDetailController::setDraft(EffectData draft)
{
    m_draft = std::move(draft);
    Q_EMIT draftChanged();
}

void EffectDetailController::previewDraft()
{
    // Without a picker, edits stay in the draft only.
    if (m_picker)
        m_picker->previewEffectData(m_draft, m_preset.id);
}

void EffectDetailController::updateBrightness(double value)
{
    // The slider value is rounded (127.6 becomes 128) without a range check here.
    setDraft(m_draft.copyWith(int(std::lround(value)), std::nullopt, std::nullopt));
    previewDraft();
}

void EffectDetailController::updateSpeed(double value)
{
    setDraft(m_draft.copyWith(std::nullopt, std::nullopt, int(std::lround(value))));
    previewDraft();
}

void EffectDetailController::updateColor(const XYYColor& color)
{
    setDraft(m_draft.copyWith(std::nullopt, color, std::nullopt));
    previewDraft();
}

void EffectDetailController::reset()
{
    // User presets keep their draft. A built-in one takes the library's values, or its own if the
    // library lookup fails.
    if (!isBuiltInPreset())
        return;
    const std::optional<EffectPresetDefinition> builtIn = ColorPickerController::builtInPresetById(m_preset.id);
    setDraft((builtIn ? *builtIn : m_preset).toEffectData());
    previewDraft();
}

void EffectDetailController::updateTitle(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Blank, unchanged and built-in titles are ignored. The title is stored only when apply saves
    // the preset.
    if (trimmed.isEmpty() || isBuiltInPreset() || trimmed == m_title)
        return;
    m_title = trimmed;
    Q_EMIT titleChanged();
}

void EffectDetailController::cancel()
{
    if (!m_picker)
        return;
    // The restored data is sent under the picker's current selection, which this page's previews
    // set to this preset's id.
    const QString selected = m_picker->selectedEffectPresetId();
    m_picker->previewEffectData(m_initialEffectData, selected);
}

QCoro::Task<> EffectDetailController::apply()
{
    // The local QPointer lets the code notice the picker's destruction during the await.
    QPointer<ColorPickerController> picker = m_picker;
    if (!picker)
        co_return;
    // A user preset is stored with the edited title and an empty subtitle; a built-in one keeps
    // its definition.
    const EffectPresetDefinition base =
        isCustomPreset() ? m_preset.copyWith({.title = m_title, .subtitle = QString()}) : m_preset;
    const EffectPresetDefinition saved = ColorPickerController::buildPresetFromEffectData(base, m_draft);
    // The draft is copied before the await, and only locals are used after it.
    const EffectData draft = m_draft;
    auto saving = picker->saveEffectPreset(saved);
    co_await saving;
    if (!picker)
        co_return;
    auto previewing = picker->previewEffectData(draft, saved.id);
    co_await previewing;
}

QCoro::Task<> EffectDetailController::deletePreset()
{
    QPointer<ColorPickerController> picker = m_picker;
    if (!picker || isBuiltInPreset())
        co_return;
    auto deleting = picker->deleteEffectPreset(m_preset.id);
    co_await deleting;
    if (!picker)
        co_return;
    // fallbackPresetForType can throw; the error propagates to runAndLeave, which toasts it.
    auto applying = picker->applyEffectPreset(picker->fallbackPresetForType(m_preset.effectType));
    co_await applying;
}

QCoro::Task<bool> EffectDetailController::runPageAction(std::function<QCoro::Task<>()> action)
{
    // A busy or already-left page returns false without running the action.
    if (m_isBusy || m_finished)
        co_return false;
    m_isBusy = true;
    Q_EMIT isBusyChanged();
    QPointer<EffectDetailController> self(this);
    std::exception_ptr failure;
    // Every exception is caught so isBusy can be cleared first. Once the page is closed or
    // destroyed, nothing is touched before the rethrow.
    try {
        auto running = action();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && !m_closed) {
        m_isBusy = false;
        Q_EMIT isBusyChanged();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

QCoro::Task<> EffectDetailController::runAndLeave(std::function<QCoro::Task<>()> action, QString what)
{
    QPointer<EffectDetailController> self(this);
    try {
        auto running = runPageAction(std::move(action));
        const bool ran = co_await running;
        // The page is left only when the action ran and the controller still exists. An action
        // refused as busy neither leaves nor shows anything.
        if (ran && self)
            leave();
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        AppLog::print(QStringLiteral("[EffectDetailController] ") + what + QStringLiteral(" failed: ") + message);
        showBottomToast(quorvel::tr(QStringLiteral("error")) + QStringLiteral(": ") + message);
    }
}

void EffectDetailController::leave()
{
    m_finished = true;
    Q_EMIT finished();
    auto navigator = ServiceRegistry::instance().find<AppNavigator>();
    // The route is popped only when this page is on top, so a page already gone is not popped
    // again.
    if (navigator && navigator->currentRoute() == kRoute)
        navigator->pop();
}

void EffectDetailController::done()
{
    runAndLeave([this]() { return apply(); }, QStringLiteral("store"));
}

void EffectDetailController::close()
{
    // The synchronous cancel is wrapped in a task so it shares the busy and leave handling.
    runAndLeave(
        [this]() -> QCoro::Task<> {
            cancel();
            co_return;
        },
        QStringLiteral("close"));
}

void EffectDetailController::remove()
{
    runAndLeave([this]() { return deletePreset(); }, QStringLiteral("delete"));
}

void EffectDetailController::openColorSheet()
{
    // Remembered so that closeColorSheet(false) can restore it.
    m_colorBeforeSheet = m_draft.color;
    m_sheetColor = m_draft.color;
    try {
        // If the colour cannot be placed, the marker sits at the centre.
        m_sheetPoint = m_colorMapper.displayPointFor(m_draft.color);
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[EffectDetailController] colour not placed: ") + QString::fromUtf8(error.what()));
        m_sheetPoint = QPointF();
    }
    Q_EMIT sheetChanged();
}

void EffectDetailController::pickColorAt(double localX, double localY, double side)
{
    // A zero or negative side ignores the tap.
    if (side <= 0)
        return;
    // The tap is made relative to the centre, pulled onto the circle if outside, then scaled to
    // −1..1. With side 200, a tap at (200,100) gives (1,0), and a tap at (200,200) is scaled from
    // length about 141.4 down to about (0.707, 0.707).
    const double r = side / 2;
    QPointF d(localX - r, localY - r);
    const double length = std::hypot(d.x(), d.y());
    if (length > r && length > 0)
        d *= r / length;
    m_sheetPoint = QPointF(d.x() / r, d.y() / r);
    m_sheetColor = m_colorMapper.colorFromDisplayPoint(m_sheetPoint);
    Q_EMIT sheetChanged();
    // Every pick also previews on the light.
    updateColor(m_sheetColor);
}

void EffectDetailController::closeColorSheet(bool accepted)
{
    // If the sheet was never opened, a rejected close changes nothing; either way the saved colour
    // is then dropped.
    if (accepted)
        updateColor(m_sheetColor);
    else if (m_colorBeforeSheet)
        updateColor(*m_colorBeforeSheet);
    m_colorBeforeSheet.reset();
}

} // namespace quorvel

#include "moc_effect_detail_controller.cpp"
