// The effect operations of the picker page's controller: the panel's rows,
// applying and previewing presets on the light, and the preset store.
#include "features/color_picker/page/color_picker_controller.h"

#include "core/ble/ble_device_abilities.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/effects/effect_preset_library.h"
#include "features/color_picker/effects/effect_preset_repository.h"
#include "features/color_picker/page/effect_detail_controller.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

#include <chrono>

#include <stdexcept>

namespace quorvel {

// Walks the sections last loaded by reloadEffectSections in panel order and keeps each preset of
// the given type that is not a custom-colour entry. The list is empty when nothing is loaded or
// nothing matches.
QList<EffectPresetDefinition> ColorPickerController::effectPresetsForType(EffectType type) const
{
    QList<EffectPresetDefinition> presets;
    for (const EffectPanelSection& section : m_effectSections) {
        for (const EffectPresetDefinition& preset : section.presets) {
            if (preset.effectType == type && !preset.isCustomColorEntry)
                presets.append(preset);
        }
    }
    return presets;
}

// Searches the library's own sections first, so a library preset of this type wins over a stored
// one. Only when the library has none does it take the first listed preset. With neither, it
// throws std::logic_error, which reaches the awaiting caller (deletePreset on the detail page).
EffectPresetDefinition ColorPickerController::fallbackPresetForType(EffectType type) const
{
    for (const EffectPanelSection& section : EffectPresetLibrary::sections()) {
        for (const EffectPresetDefinition& preset : section.presets) {
            if (preset.effectType == type && !preset.isCustomColorEntry)
                return preset;
        }
    }
    const QList<EffectPresetDefinition> listed = effectPresetsForType(type);
    if (!listed.isEmpty())
        return listed.first();
    throw std::logic_error("No fallback preset found for " + EffectTypes::name(type).toStdString());
}

// Copies the library entry into the optional, or gives nullopt when the library does not know the
// id.
std::optional<EffectPresetDefinition> ColorPickerController::builtInPresetById(const QString& id)
{
    if (const EffectPresetDefinition* preset = EffectPresetLibrary::find(id))
        return *preset;
    return std::nullopt;
}

// Built-in here means only that the library knows the id, whatever the loaded sections hold.
bool ColorPickerController::isBuiltInPreset(const QString& id)
{
    return EffectPresetLibrary::find(id) != nullptr;
}

std::optional<EffectData> ColorPickerController::currentEffectData() const
{
    const BleDevice* light = device();
    // With no device this gives nullopt, so callers fall back to preset values.
    return light ? light->effectData() : std::nullopt;
}

void ColorPickerController::sendEffect(const EffectData& effect, const QString& presetId)
{
    BleDevice* light = device();
    // Without a device, or when the colour wheel is unsupported, nothing happens and the selected
    // id stays as it was.
    if (!light || !supportsColorWheel())
        return;
    // The selection is marked before the effect is sent, and the page then switches to effect mode
    // as a user choice without animation.
    setSelectedEffectPresetId(presetId);
    BleDeviceAbilities::setEffect(*light, effect);
    selectPageMode(ColorPickerPageMode::effect, false, ColorPickerPageModeSource::user);
}

QCoro::Task<> ColorPickerController::applyEffectPreset(EffectPresetDefinition preset)
{
    // This task finishes synchronously; it returns a Task only so callers can co_await it like
    // saving and deleting.
    sendEffect(preset.toEffectData(), preset.id);
    co_return;
}

QCoro::Task<> ColorPickerController::previewEffectData(EffectData effect, QString presetId)
{
    sendEffect(effect, presetId);
    co_return;
}

EffectPresetDefinition ColorPickerController::createRuntimeEffectPreset(const EffectData& effect,
                                                                        const EffectPresetDefinition& base) const
{
    // The id is the type name, "-runtime-" and the current time in microseconds, so each call
    // normally yields a fresh, unsaved id.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    EffectPresetDefinition preset;
    preset.id = EffectTypes::name(effect.type) + QStringLiteral("-runtime-") + QString::number(micros);
    // The number is one past the listed presets of the effect's type: with three listed, the title
    // ends in " 4".
    preset.title = quorvel::tr(QStringLiteral("customScene")) + QLatin1Char(' ')
                 + QString::number(effectPresetsForType(effect.type).size() + 1);
    // The type and visual kind come from base, while brightness, speed, colour and accent come
    // from the effect.
    preset.effectType = base.effectType;
    preset.visualKind = base.visualKind;
    preset.accentColor = effect.color.rgbColor();
    preset.defaultBrightness = effect.brightness;
    preset.defaultSpeed = effect.speed;
    preset.defaultColor = effect.color;
    return preset;
}

EffectPresetDefinition ColorPickerController::buildPresetFromEffectData(const EffectPresetDefinition& base,
                                                                        const EffectData& effect)
{
    // Replaces base's accent, brightness, speed and colour with the effect's values and sets
    // clearTemperature. apply on the detail page then previews the result under its id.
    return base.copyWith({.accentColor = effect.color.rgbColor(), .defaultBrightness = effect.brightness,
                          .defaultSpeed = effect.speed, .defaultColor = effect.color, .clearTemperature = true});
}

QCoro::Task<> ColorPickerController::saveEffectPreset(EffectPresetDefinition preset)
{
    // The controller may be destroyed while the save is awaited; the QPointer then stops the
    // reload. A throw from savePreset propagates to the awaiter.
    QPointer<ColorPickerController> self(this);
    auto saving = m_repository->savePreset(preset);
    co_await saving;
    if (!self)
        co_return;
    // Reloading makes the stored preset appear among the cards before it is marked selected.
    reloadEffectSections();
    setSelectedEffectPresetId(preset.id);
}

QCoro::Task<> ColorPickerController::deleteEffectPreset(QString id)
{
    QPointer<ColorPickerController> self(this);
    auto deleting = m_repository->deletePreset(id);
    co_await deleting;
    // The selection is left unchanged even when it named the deleted preset.
    if (self)
        reloadEffectSections();
}

void ColorPickerController::reloadEffectSections()
{
    // Without a repository the panel becomes empty. The revision rises on every reload, even an
    // unchanged one, so views bound to it re-read the cards.
    m_effectSections = m_repository ? m_repository->loadSections() : QList<EffectPanelSection>();
    ++m_effectPresetRevision;
    Q_EMIT effectPresetRevisionChanged();
}

void ColorPickerController::setSelectedEffectPresetId(const QString& id)
{
    // An equal id emits nothing.
    if (m_selectedEffectPresetId == id)
        return;
    m_selectedEffectPresetId = id;
    Q_EMIT selectedEffectPresetIdChanged();
}

std::optional<EffectPresetDefinition> ColorPickerController::presetById(const QString& id) const
{
    // Unlike effectPresetsForType, this also finds custom-colour entries; with duplicate ids the
    // first in panel order wins.
    for (const EffectPanelSection& section : m_effectSections) {
        for (const EffectPresetDefinition& preset : section.presets) {
            if (preset.id == id)
                return preset;
        }
    }
    return std::nullopt;
}

QVariantList ColorPickerController::effectPresetCards(int effectType) const
{
    // An int that names no effect type yields no cards.
    const std::optional<EffectType> type = EffectTypes::fromValue(effectType);
    if (!type)
        return {};
    QVariantList cards;
    for (const EffectPresetDefinition& preset : effectPresetsForType(*type)) {
        cards.append(QVariantMap{
            {QStringLiteral("id"), preset.id},
            {QStringLiteral("title"), preset.localizedTitle()},
            {QStringLiteral("subtitle"), preset.localizedSubtitle()},
            {QStringLiteral("accent"), preset.accentColor},
            {QStringLiteral("kind"), int(preset.visualKind)},
        });
    }
    return cards;
}

void ColorPickerController::applyEffectPresetById(const QString& id)
{
    // An unknown id does nothing. The returned task is not kept; it has already finished.
    if (const std::optional<EffectPresetDefinition> preset = presetById(id))
        applyEffectPreset(*preset);
}

void ColorPickerController::openPresetPage(const EffectPresetDefinition& preset)
{
    // The signal is emitted even when no navigator is registered. The route arguments carry this
    // controller so the detail binding can reach it.
    Q_EMIT effectPresetPageRequested(preset);
    if (auto navigator = ServiceRegistry::instance().find<AppNavigator>())
        navigator->pushNamed(EffectDetailController::kRoute, EffectDetailPageArguments{this, preset}.toRouteArguments());
}

void ColorPickerController::openEffectPreset(const QString& id)
{
    if (const std::optional<EffectPresetDefinition> preset = presetById(id))
        openPresetPage(*preset);
}

void ColorPickerController::addEffectPreset(int effectType)
{
    const std::optional<EffectType> type = EffectTypes::fromValue(effectType);
    if (!type)
        return;
    // An unknown type, or a type with no listed preset, opens nothing. Otherwise the page opens a
    // new unsaved preset seeded from the first listed preset's values.
    const QList<EffectPresetDefinition> presets = effectPresetsForType(*type);
    if (presets.isEmpty())
        return;
    const EffectPresetDefinition& base = presets.first();
    openPresetPage(createRuntimeEffectPreset(base.toEffectData(), base));
}

} // namespace quorvel
