#pragma once

#include "core/ble/effect_data.h"
#include "features/color_picker/effects/effect_preset_definition.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class ColorPickerController;
class HueCppPickerMapper;
class RouteBindingScope;

// What the preset page is opened with.
struct EffectDetailPageArguments {
    QPointer<ColorPickerController> pickerController;
    EffectPresetDefinition preset;

    QVariantMap toRouteArguments() const;
    static std::optional<EffectDetailPageArguments> fromRouteArguments(const QVariantMap& arguments);
};

// A point of the small colour wheel as the light's colour: the standard
// wheel's display colour there, its xy pulled into the lights' gamut.
class EffectPaletteColorMapper {
public:
    EffectPaletteColorMapper();
    XYYColor colorFromDisplayPoint(QPointF point) const;
    QPointF displayPointFor(const XYYColor& color) const;

private:
    HueCppPickerMapper& m_pickerMapper;
};

// The preset page: brightness, speed and colour edited while the light
// plays every change; "done" stores the preset, close restores what the light
// played before, delete removes a user preset and plays the effect's
// fallback. isBusy serialises the three; a failed store or delete is logged
// and shown as a toast, and the page stays open.
class EffectDetailController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool isBuiltInPreset READ isBuiltInPreset CONSTANT)
    Q_PROPERTY(int brightness READ draftBrightness NOTIFY draftChanged)
    Q_PROPERTY(QString brightnessText READ brightnessText NOTIFY draftChanged)
    Q_PROPERTY(int speed READ draftSpeed NOTIFY draftChanged)
    Q_PROPERTY(QColor color READ draftColor NOTIFY draftChanged)
    Q_PROPERTY(int previewKind READ previewKind CONSTANT)
    Q_PROPERTY(QColor sheetColor READ sheetColor NOTIFY sheetChanged)
    Q_PROPERTY(QPointF sheetPoint READ sheetPoint NOTIFY sheetChanged)

public:
    static inline const QString kRoute = QStringLiteral("/effect-detail");

    EffectDetailController(ColorPickerController* picker, EffectPresetDefinition preset, QObject* parent = nullptr);

    void onInit();
    void onClose();

    const EffectPresetDefinition& preset() const { return m_preset; }
    bool isBuiltInPreset() const;
    bool isCustomPreset() const { return !isBuiltInPreset(); }
    const EffectData& draft() const { return m_draft; }
    const EffectData& initialEffectData() const { return m_initialEffectData; }
    const QString& title() const { return m_title; }
    bool isBusy() const { return m_isBusy; }
    QString brightnessText() const;

    Q_INVOKABLE void updateBrightness(double value);
    Q_INVOKABLE void updateSpeed(double value);
    void updateColor(const XYYColor& color);
    // Built-in presets only: back to the library's values (nothing stored).
    Q_INVOKABLE void reset();
    // User presets only; a blank name changes nothing.
    Q_INVOKABLE void updateTitle(const QString& text);
    void cancel();
    QCoro::Task<> apply();
    QCoro::Task<> deletePreset();
    // Runs one page action unless one runs already (false then). Errors of
    // the action propagate, after isBusy has been cleared.
    QCoro::Task<bool> runPageAction(std::function<QCoro::Task<>()> action);

    // The page's buttons: each runs as a page action and leaves the page on
    // success; failures are logged and shown, and the page stays.
    Q_INVOKABLE void done();
    Q_INVOKABLE void close();
    Q_INVOKABLE void remove();

    // The colour sheet: it starts from the draft colour, the light follows
    // the finger, and closing it without "done" restores the draft's colour.
    Q_INVOKABLE void openColorSheet();
    Q_INVOKABLE void pickColorAt(double localX, double localY, double side);
    Q_INVOKABLE void closeColorSheet(bool accepted);
    QColor sheetColor() const { return m_sheetColor.rgbColor(); }
    QPointF sheetPoint() const { return m_sheetPoint; }

Q_SIGNALS:
    void titleChanged();
    void isBusyChanged();
    void draftChanged();
    void sheetChanged();
    // The page is done; the view leaves it.
    void finished();

private:
    int draftBrightness() const { return m_draft.brightness; }
    int draftSpeed() const { return m_draft.speed; }
    QColor draftColor() const { return m_draft.color.rgbColor(); }
    int previewKind() const { return int(m_preset.visualKind); }
    void setDraft(EffectData draft);
    void previewDraft();
    void leave();
    QCoro::Task<> runAndLeave(std::function<QCoro::Task<>()> action, QString what);

    QPointer<ColorPickerController> m_picker;
    EffectPresetDefinition m_preset;
    EffectData m_initialEffectData;
    EffectData m_draft;
    QString m_title;
    bool m_isBusy = false;
    bool m_closed = false;
    // Set once a page action has left the page: later taps do nothing.
    bool m_finished = false;
    EffectPaletteColorMapper m_colorMapper;
    XYYColor m_sheetColor;
    QPointF m_sheetPoint;
    std::optional<XYYColor> m_colorBeforeSheet;
};

// Registers the preset page's controller for the route's life.
namespace EffectDetailBinding {
void dependencies(RouteBindingScope& scope);
}

} // namespace quorvel
