#pragma once

#include "core/color/coordinate_mapper.h"
#include "core/color/hue_special_palette_anchor.h"
#include "core/color/hue_standard_scene_inverse.h"
#include "core/color/special_palette_session.h"
#include "core/color/xyy_color.h"
#include "features/color_picker/color_wheel/controllers/teardrop_component.h"
#include "features/color_picker/color_wheel/models/bezier_curve.h"
#include "features/color_picker/color_wheel/models/color_wheel_bubble_topology.h"
#include "features/color_picker/color_wheel/models/color_wheel_modes.h"
#include "features/color_picker/color_wheel/models/color_wheel_palette_snapshot.h"
#include "features/color_picker/color_wheel/models/color_wheel_state_machine.h"
#include "features/color_picker/color_wheel/models/palette_session_executor.h"
#include "features/color_picker/controllers/palette_session_vm.h"
#include "features/color_picker/models/color_wheel_point_mode.h"
#include "features/color_picker/models/device_color_value.h"
#include "features/color_picker/models/palette_display_value.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

class BleDevice;
class ColorPickerCoordinatorController;
class HueCppPickerFrameRuntime;
class HueCppPickerMapper;
class HueCppPickerPathRuntime;
struct HueCppPickerPathResult;

// The colour engine's bridges a wheel works through; the process-wide ones
// unless a test gives its own.
struct ColorWheelBridges {
    HueCppPickerMapper* pickerMapper;
    SpecialPaletteSessionRuntime* sessionRuntime;
    HueCppPickerPathRuntime* pathRuntime;
    HueCppPickerFrameRuntime* frameRuntime;

    static ColorWheelBridges process();
};

// The preference key of a light's point mode. Characters that QSettings
// reads as group separators or escapes ('/', '\', '%') are percent-encoded,
// so that any id names exactly one entry.
QString devicePointModeKey(const QString& deviceId);

// The controller behind one colour wheel of the picker page: it loads the
// light's palette (or its bound scene's) as one or five colour points, keeps
// each point's colour as device colour, display value and composed colour,
// owns the markers, their grouping and the interaction state machine.
//
// The light is the page coordinator's, shared by every controller of the
// page. Everything runs on the UI thread. Failures of the colour engine or a
// missing special session end the step that met them with a "[ColorVC] " log
// line; none leaves a signal handler.
class ColorWheelViewController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QRectF frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(int teardropGeneration READ teardropGeneration NOTIFY teardropGenerationChanged)
    Q_PROPERTY(bool isSpecialPaletteActive READ isSpecialPaletteActive NOTIFY backgroundModeChanged)
    Q_PROPERTY(int pointMode READ pointModeValue NOTIFY pointModeChanged)

public:
    static constexpr double kMergeDistance = 30.0;
    static inline const QString kPointModeKeyPrefix = QStringLiteral("device_point_mode_");

    ColorWheelViewController(ColorPickerCoordinatorController* coordinator,
                             PalettePresentationMode instancePresentationMode, PaletteSessionVM* paletteSession,
                             ColorWheelBridges bridges = ColorWheelBridges::process(), QObject* parent = nullptr);
    ~ColorWheelViewController() override;

    void onInit();
    void onClose();
    // The wheel comes into sight again: when the light's colours moved while
    // it was out of sight (the page's other wheel wrote them), it takes them
    // anew, so its markers stand where the light's colours are.
    void catchUpWithLight();

    // ---- light and presentation ----
    BleDevice* device() const;
    PalettePresentationMode instancePresentationMode() const { return m_instancePresentationMode; }
    PaletteSessionVM* paletteSession() const { return m_paletteSession; }
    PaletteBackgroundMode backgroundMode() const { return m_backgroundMode; }
    void setPaletteBackgroundMode(PaletteBackgroundMode mode);
    PalettePresentationMode presentationMode() const { return m_presentationMode; }
    void setPresentationMode(PalettePresentationMode mode);
    bool isSpecialPaletteActive() const;
    ColorWheelPointMode pointMode() const { return m_pointMode; }
    ColorWheelSessionPhase sessionPhase() const { return m_sessionPhase; }

    // 1 or 5: the colour points the wheel shows for the light.
    int colorsCount() const;

    // ---- geometry ----
    QRectF frame() const { return m_frame; }
    double wheelRadius() const { return m_frame.width() / 2.0; }
    void updateSize(QSizeF size);
    const CoordinateMapper& coordinateMapper() const { return m_coordinateMapper; }
    QPointF normalizedToWidget(QPointF point) const { return m_coordinateMapper.normalizedToWidget(point); }
    QPointF widgetToNormalized(QPointF point) const { return m_coordinateMapper.widgetToNormalized(point); }

    // ---- markers ----
    const QMap<int, TeardropComponent*>& teardrops() const { return m_teardrops; }
    int teardropGeneration() const { return m_teardropGeneration; }
    const ColorWheelBubbleTopology& topology() const { return m_topology; }
    ColorWheelStateMachine* stateMachine() { return &m_stateMachine; }
    ColorWheelMode mode() const { return ColorWheelMode(int(m_stateMachine.mode())); }
    QImage iconImage() const;
    bool powerOnOff() const;

    void switchToEditMode();
    void switchToPreviewMode();
    void switchToSplittingMode(int bubble);
    void commitMerge(const TeardropComponent& dragged, const TeardropComponent& target);
    void splitBubbleFromGroup(const TeardropComponent& marker);

    // ---- interaction and write-back (color_wheel_view_controller_interaction.cpp) ----
    static constexpr std::chrono::milliseconds kPathRebuildInterval{16};
    static constexpr std::chrono::milliseconds kWritebackInterval{48};
    // Drags nest; what a drag skipped is carried out when the outermost one
    // ends.
    void beginInteraction();
    void endInteraction();
    int interactionDepth() const { return m_interactionDepth; }
    // One drag step: the bubble (and the bubbles that follow it) take the
    // colour at the point; the path is rebuilt at most every 16 ms and the
    // light written at most every 48 ms, on the monotonic clock.
    void updateTeardropPosition(TeardropComponent& marker, QPointF point);
    // Writes the palette to the light now, switching it to manual colour mode
    // first when needed; during a drag the final colours are written once
    // more when it ends.
    void setXyYColors();
    // The palette as a scene stores it, one colour per bubble.
    QList<XYYColor> exportColorsForSceneSave();

    // ---- path and curves (color_wheel_view_controller_path.cpp) ----
    // At most one curve: the path through bubbles 0, 2 and 4.
    QList<BezierCurve> curves() const { return m_curves; }
    // Takes the colours of markers 0, 2 and 4 back after a merge or a split,
    // rebuilds the path and writes the light.
    void updateBezierCurves();

    // ---- point modes (color_wheel_view_controller_point_modes.cpp) ----
    // Saves the mode for the light and lays the markers out anew. The same
    // mode again does nothing.
    void setPointMode(ColorWheelPointMode mode);
    int pointModeValue() const { return int(m_pointMode); }
    Q_INVOKABLE void setPointModeValue(int mode) { setPointMode(ColorWheelPointMode(mode)); }
    // The grouping of a marker set as text: "0:main:2|2:merged:|4:none:".
    static QString teardropTopologySignature(const QMap<int, TeardropComponent*>& markers);

    // ---- colours ----
    const QList<DeviceColorValue>& deviceColors() const { return m_deviceColors; }
    const QList<PaletteDisplayValue>& displayValues() const { return m_displayValues; }
    const QList<XYYColor>& colorPoints() const { return m_colorPoints; }
    static DeviceColorValue defaultDeviceColor();
    // The fixed gamut triangle of the lights.
    static std::array<QPointF, 3> deviceGamut();
    std::shared_ptr<const SpecialPaletteSession> specialPaletteSession();
    // The special palette's session token: none on the standard page or
    // before a palette with colours is loaded.
    std::optional<QString> specialPaletteSessionToken() const;
    QList<HueSpecialPaletteAnchor> specialPaletteAnchors();
    QColor displayColorForNormalized(QPointF point);
    // What the light gets for a bubble dropped at a point: the xy there,
    // pulled into the gamut, with the point and the wheel colour.
    DeviceColorValue deviceColorFromNormalized(QPointF point);
    // Where a stored colour lands on the wheel and how it is drawn.
    PaletteDisplayValue displayValueFromCieXY(QPointF xy, const std::optional<QColor>& preferredDisplayColor);

Q_SIGNALS:
    void frameChanged();
    void backgroundModeChanged();
    void presentationModeChanged();
    void pointModeChanged();
    void teardropsChanged();
    void teardropGenerationChanged();
    void curvesChanged();
    // The special palette's session token changed.
    void specialPaletteChanged();
    // The page controller's update: views that read the controller rebuild.
    void updated();

private:
    // ---- binding and hydration ----
    void bindDeviceWorkers(BleDevice* light);
    void disposeDeviceWorkers();
    void initializeForDevice(BleDevice* light);
    std::optional<ColorWheelPointMode> loadDevicePointMode(const QString& id) const;
    void reloadOrDefer();
    void refreshPaletteRenderModeOrDefer();
    PaletteBackgroundMode resolvePaletteBackgroundMode() const;
    void syncPaletteRenderModeBeforeInitialization();
    void initialized();
    void hydrate();
    void refreshPaletteRenderMode();
    void syncPaletteDisplayValuesInPlace();
    ColorWheelPaletteSnapshot buildPaletteSnapshot() const;
    TeardropComponent* newMarker(int index);
    QMap<int, TeardropComponent*> buildBracketMarkers(bool logKeys);
    QMap<int, TeardropComponent*> buildScatterMarkers();
    double overlapThreshold() const;
    void applyOrReplaceTeardrops(const QMap<int, TeardropComponent*>& markers);
    bool canReuseTeardropTopology(const QMap<int, TeardropComponent*>& markers) const;
    static unsigned bit(ColorWheelDeferredAction action) { return 1u << unsigned(action); }
    void scheduleDeferredAction(ColorWheelDeferredAction action) { m_deferredActions |= bit(action); }
    bool consumeDeferredAction(ColorWheelDeferredAction action)
    {
        const bool pending = m_deferredActions & bit(action);
        m_deferredActions &= ~bit(action);
        return pending;
    }
    bool consumeSuppressedReload();
    bool isSpecialPage() const { return resolvePaletteBackgroundMode() == PaletteBackgroundMode::specialPage; }
    void reloadFromDevice();

    // ---- interaction and write-back ----
    bool shouldRebuildPathNow();
    bool shouldWritebackNow();
    void applyBubbleState(int index);
    void ensureLiveColorWritebackMode();
    void commitDeviceWriteback();
    QList<XYYColor> exportDeviceColorsForWriteback();
    void commitSceneExitToColor();
    void suppressNextReload() { ++m_suppressedReloadCount; }
    bool hasDeferredAction() const { return m_deferredActions & bit(ColorWheelDeferredAction::exitSceneToColor); }

    // ---- path and curves ----
    void rebuildScenePathFromCpp(bool preserveDisplayColors);
    bool shouldPreserveDisplayColorsOnPathRebuild() const;
    QList<QColor> preservedDisplayColorsForPathRebuild() const;
    void calculateCurvesFromCppResult(const HueCppPickerPathResult& path);
    void setCurves(QList<BezierCurve> curves);

    // ---- point modes ----
    void saveDevicePointMode(ColorWheelPointMode mode);
    void rebuildScatterDisplayValuesFromCurrentState();
    void applyPointMode(ColorWheelPointMode mode);

    // ---- colour-point state (color_wheel_view_controller_colors.cpp) ----
    const ColorWheelPaletteSessionExecutor& paletteExecutor();
    ColorWheelPaletteSessionContext paletteExecutorContext();
    void replaceColorPointState(const QList<DeviceColorValue>& deviceColors,
                                const QList<PaletteDisplayValue>& displayValues, ColorPointSource source);
    void setColorPointAt(int index, const DeviceColorValue& deviceColor, const PaletteDisplayValue& displayValue,
                         ColorPointSource source);
    QList<PaletteDisplayValue> buildDisplayValuesFromDeviceColors(const QList<DeviceColorValue>& deviceColors,
                                                                  const QList<QColor>& preferredDisplayColors);
    PaletteDisplayValue displayValueFromNormalized(QPointF point, const DeviceColorValue& deviceColor,
                                                   const std::optional<QColor>& preferredDisplayColor = std::nullopt);
    QColor displayColorFromDeviceColor(const DeviceColorValue& deviceColor, QPointF point,
                                       const std::optional<QColor>& preferredDisplayColor = std::nullopt);
    std::optional<QPointF> displayPointFromPreferredColor(const std::optional<QColor>& color);
    QPointF resolveStandardSceneDisplayPoint(QPointF xy, const QColor& color);
    void resetPaletteCaches();
    std::optional<SpecialPaletteSessionInput> buildSpecialPaletteSessionInputFromSnapshot(
        const ColorWheelPaletteSnapshot& snapshot);
    void setSpecialSessionInput(std::optional<SpecialPaletteSessionInput> input);

    // ---- scatter layout (color_wheel_view_controller_scatter.cpp) ----
public:
    // The smallest distance between scatter points: 45 px on the wheel,
    // within 0.02..0.45 of the unit disc.
    static double scatterMinimumDistance(double wheelRadius);
    static bool hasFinitePersistedNormalizedPoint(const DeviceColorValue& deviceColor);
    static QPointF clampScatterPoint(QPointF point);
    // Pushes close points apart, persisted ones never moving, in at most 8
    // passes.
    static void separateRecoveredScatterPoints(const QList<bool>& persisted, QList<QPointF>& points,
                                               double minDistance);
    static QList<QPointF> mergeScatterPersistedAndRecoveredPoints(const QList<DeviceColorValue>& deviceColors,
                                                                  const QList<QPointF>& nativePoints,
                                                                  double minDistance);

private:
    QList<PaletteDisplayValue> buildScatterDisplayValues(const QList<DeviceColorValue>& deviceColors,
                                                         const QList<QColor>& preferredDisplayColors);

    QPointer<ColorPickerCoordinatorController> m_coordinator;
    PalettePresentationMode m_instancePresentationMode;
    QPointer<PaletteSessionVM> m_paletteSession;
    ColorWheelBridges m_bridges;
    HueStandardSceneInverseLocalRuntime m_sceneInverse;
    HueStandardSceneInverseEnvironment m_inverseEnvironment;
    const ColorWheelPaletteSessionExecutor* m_paletteExecutor = nullptr;

    QRectF m_frame;
    PaletteBackgroundMode m_backgroundMode = PaletteBackgroundMode::standardPage;
    PalettePresentationMode m_presentationMode = PalettePresentationMode::automatic;
    ColorWheelPointMode m_pointMode = ColorWheelPointMode::bracket;
    int m_initGeneration = 0;
    CoordinateMapper m_coordinateMapper;

    QList<DeviceColorValue> m_deviceColors;
    QList<PaletteDisplayValue> m_displayValues;
    QList<XYYColor> m_colorPoints;
    std::optional<SpecialPaletteSessionInput> m_specialSessionInput;
    std::optional<QString> m_cachedSpecialToken;
    std::shared_ptr<const SpecialPaletteSession> m_cachedSpecialSession;

    QList<BezierCurve> m_curves;
    QMap<int, TeardropComponent*> m_teardrops;
    int m_teardropGeneration = 0;
    ColorWheelBubbleTopology m_topology = ColorWheelBubbleTopology::default5Point();
    ColorWheelStateMachine m_stateMachine;

    QMetaObject::Connection m_deviceWorker;
    QList<QMetaObject::Connection> m_lightWorkers; // device information, bound scene, light mode
    QMetaObject::Connection m_presentationModeWorker;

    int m_interactionDepth = 0;
    bool m_liveColorModeForced = false;
    std::optional<std::chrono::milliseconds> m_lastPathRebuildAt;
    std::optional<std::chrono::milliseconds> m_lastWritebackAt;
    // A reload asked for while the light is being written (leaving its scene)
    // waits for the write, so that it reads the colours just written.
    int m_writebackNesting = 0;
    bool m_reloadAfterWriteback = false;
    // The light's colours as this wheel last took them or wrote them.
    std::optional<QList<XYYColor>> m_lightColorsSeen;
    ColorWheelSessionPhase m_sessionPhase = ColorWheelSessionPhase::idle;
    unsigned m_deferredActions = 0; // bits of ColorWheelDeferredAction
    int m_suppressedReloadCount = 0;
};

} // namespace quorvel
