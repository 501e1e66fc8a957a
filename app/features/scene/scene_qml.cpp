/*
 * Registers the room views' C++ items with the QML engine so that QML can create them as
 * Quorvel.Scene 1.0 types.
 */
#include "features/scene/scene_qml.h"

#include "features/scene/area_detail_controller.h"
#include "features/scene/area_list_state.h"
#include "features/scene/create_area_sheet_controller.h"
#include "features/scene/glyph_icon.h"

#include <QQmlEngine>

namespace quorvel {

void registerSceneQmlTypes()
{
    // A static flag makes every call after the first return at once, so the four types are
    // registered only once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<GlyphIcon>("Quorvel.Scene", 1, 0, "GlyphIcon");
    qmlRegisterType<AreaListState>("Quorvel.Scene", 1, 0, "AreaListState");
    qmlRegisterType<AreaDetailController>("Quorvel.Scene", 1, 0, "AreaDetailController");
    qmlRegisterType<CreateAreaSheetController>("Quorvel.Scene", 1, 0, "CreateAreaSheetController");
}

} // namespace quorvel
