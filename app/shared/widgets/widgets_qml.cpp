/*
 * Registers the shared widget types under the QML module Quorvel.Widgets 1.0: creatable types via
 * qmlRegisterType, and two singletons whose factory returns a new object per engine. The QML
 * engine takes ownership of those singleton objects.
 */
#include "shared/widgets/widgets_qml.h"

#include "shared/widgets/atmosphere_palette.h"
#include "shared/widgets/backdrop_blur.h"
#include "shared/widgets/corner_mask.h"
#include "shared/widgets/device_tile_model.h"
#include "shared/widgets/gradient_animation.h"
#include "shared/widgets/gradient_fill.h"
#include "shared/widgets/gradient_stack.h"
#include "shared/widgets/hue_visualizer_state.h"
#include "shared/widgets/picture_chooser.h"
#include "shared/widgets/scan_device_icon.h"
#include "shared/widgets/scene_preview.h"
#include "shared/widgets/scene_thumbnail_model.h"
#include "shared/widgets/tile_brightness_drag.h"
#include "shared/widgets/unified_background.h"
#include "shared/widgets/window_watch.h"

#include <QQmlEngine>

namespace quorvel {

void registerWidgetQmlTypes()
{
    // The static flag makes every call after the first return at once, so each type is registered
    // only once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // One URI for every registration; QML files use these types by importing Quorvel.Widgets 1.0.
    const char* uri = "Quorvel.Widgets";
    qmlRegisterType<ScanDeviceIcon>(uri, 1, 0, "ScanDeviceIcon");
    qmlRegisterType<UnifiedBackground>(uri, 1, 0, "UnifiedBackground");
    qmlRegisterType<GradientFill>(uri, 1, 0, "GradientFill");
    qmlRegisterType<GradientStack>(uri, 1, 0, "GradientStack");
    qmlRegisterType<GradientAnimation>(uri, 1, 0, "GradientAnimation");
    qmlRegisterType<DeviceTileModel>(uri, 1, 0, "DeviceTileModel");
    qmlRegisterType<TileBrightnessDrag>(uri, 1, 0, "TileBrightnessDrag");
    qmlRegisterType<AtmospherePalette>(uri, 1, 0, "AtmospherePalette");
    qmlRegisterType<HueVisualizerState>(uri, 1, 0, "HueVisualizerState");
    qmlRegisterType<SceneThumbnailModel>(uri, 1, 0, "SceneThumbnailModel");
    qmlRegisterType<SceneImageRetry>(uri, 1, 0, "SceneImageRetry");
    qmlRegisterType<BackdropBlur>(uri, 1, 0, "BackdropBlur");
    qmlRegisterType<CornerMask>(uri, 1, 0, "CornerMask");
    qmlRegisterType<PictureChooser>(uri, 1, 0, "PictureChooser");
    qmlRegisterType<WindowWatch>(uri, 1, 0, "WindowWatch");
    // The engine calls this factory when a QML file in it first uses the singleton.
    qmlRegisterSingletonType<ScenePreviewTools>(uri, 1, 0, "ScenePreviewTools",
                                                [](QQmlEngine*, QJSEngine*) -> QObject* { return new ScenePreviewTools; });
    qmlRegisterSingletonType<AppVisualTokens>(uri, 1, 0, "AppVisualTokens",
                                              [](QQmlEngine*, QJSEngine*) -> QObject* { return new AppVisualTokens; });
}

} // namespace quorvel
