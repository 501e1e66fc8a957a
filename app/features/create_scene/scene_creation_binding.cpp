/*
 * Turns the arguments pushed to the scene page into SceneCreationArguments and registers the
 * page's controller in the route scope. dependencies lazily registers the paired-device grid,
 * drops any controller left in the registry, then parses. A refusal, or a constructor that throws,
 * shows a snackbar and pops the page 500 ms later through _showErrorAndPop. The controller's
 * deleter holds the grid and calls onClose before deletion, so the lights are put back while the
 * grid still exists.
 */
#include "features/create_scene/scene_creation_binding.h"

#include "core/ble/ble_exceptions.h"
#include "core/services/app_snackbar.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "features/create_scene/scene_save_service.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "l10n/shown_reason.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"
#include "route/route_binding_scope.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>

namespace quorvel {

using namespace std::chrono_literals;

SceneCreationBinding::Parsed SceneCreationBinding::parseArguments(const QVariantMap& arguments, bool present)
{
    // An empty argument map reaches here as absent and gets the missing-arguments message.
    if (!present)
        return {std::nullopt, quorvel::tr(QStringLiteral("create_scene_missing_arguments"))};
    SceneCreationArguments parsed;
    const QVariant image = arguments.value(QStringLiteral("imageFile"));
    const bool hasImage = image.metaType() == QMetaType::fromType<QString>();
    if (hasImage)
        parsed.imageFile = image.toString();
    const QVariant colors = arguments.value(QStringLiteral("colors"));
    const bool hasColors = colors.metaType() == QMetaType::fromType<QVariantList>()
        || colors.metaType() == QMetaType::fromType<QList<QColor>>();
    // A typed colour list is taken whole. A QVariantList keeps only its QColor entries, so ["x",
    // red] yields [red], and a list of strings yields an empty palette.
    if (colors.metaType() == QMetaType::fromType<QList<QColor>>()) {
        parsed.colors = colors.value<QList<QColor>>();
    } else if (hasColors) {
        for (const QVariant& value : colors.toList()) {
            if (value.metaType() == QMetaType::fromType<QColor>())
                parsed.colors.append(value.value<QColor>());
        }
    }
    const QVariant kelvin = arguments.value(QStringLiteral("colorTemperature"));
    if (kelvin.metaType() == QMetaType::fromType<int>())
        parsed.colorTemperature = kelvin.toInt();
    const QVariant scene = arguments.value(QStringLiteral("scene"));
    // A stored scene means edit mode: it returns before the photo and palette checks, which only
    // create mode needs.
    if (scene.metaType() == QMetaType::fromType<SceneModel>()) {
        // A scene has no empty value, so it is read in place.
        parsed.scene = *static_cast<const SceneModel*>(scene.constData());
        return {parsed, {}};
    }
    if (!hasImage || !hasColors)
        return {std::nullopt, quorvel::tr(QStringLiteral("create_scene_missing_image_or_colors"))};
    if (!QFileInfo(parsed.imageFile).isFile())
        return {std::nullopt, quorvel::tr(QStringLiteral("create_scene_image_missing"))};
    // Checked after filtering, so a colours list with no QColor in it fails here, not at the type
    // check.
    if (parsed.colors.isEmpty())
        return {std::nullopt, quorvel::tr(QStringLiteral("create_scene_no_colors"))};
    return {parsed, {}};
}

void SceneCreationBinding::_showErrorAndPop(const QString& message)
{
    AppSnackbar::instance().showError(message);
    // The timer is parented to the application and the navigator is looked up only when it fires,
    // so the pop does not need the route scope to still exist. At the root route nothing is
    // popped.
    singleShot(500ms, QCoreApplication::instance(), [] {
        auto navigator = ServiceRegistry::instance().find<AppNavigator>();
        if (navigator && navigator->currentRoute() != QStringLiteral("/"))
            navigator->pop();
    });
}

void SceneCreationBinding::dependencies(RouteBindingScope& scope)
{
    scope.lazyPut<PairedDeviceGridController>([] {
        return std::shared_ptr<PairedDeviceGridController>(new PairedDeviceGridController,
                                                           [](PairedDeviceGridController* g) { g->deleteLater(); });
    });
    ServiceRegistry& registry = ServiceRegistry::instance();
    // Removed before parsing, so a refused argument set leaves no earlier controller for the page
    // to pick up.
    if (registry.isRegistered<SceneCreationController>())
        registry.remove<SceneCreationController>();

    const Parsed parsed = parseArguments(scope.arguments, !scope.arguments.isEmpty());
    if (!parsed.arguments) {
        _showErrorAndPop(parsed.error);
        return;
    }
    try {
        std::shared_ptr<PairedDeviceGridController> grid = registry.find<PairedDeviceGridController>();
        // The controller previews through the grid: it keeps the grid alive.
        std::shared_ptr<SceneCreationController> controller(
            new SceneCreationController(*grid, SceneSaveService::instance(), *parsed.arguments),
            [grid](SceneCreationController* c) {
                c->onClose();
                c->deleteLater();
            });
        scope.put<SceneCreationController>(controller);
    } catch (...) {
        // Construction errors end here, so the route still opens and leaves with a message. The
        // full text is logged and a bounded reason is shown.
        const QString error = describeError(std::current_exception());
        AppLog::print(QStringLiteral("[SceneCreationBinding] 初始化失败: ") + error);
        _showErrorAndPop(quorvel::trParams(QStringLiteral("create_scene_init_failed"),
                                           {{QStringLiteral("reason"), boundedReason(error)}}));
    }
}

} // namespace quorvel
