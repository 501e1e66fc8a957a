/*
 * Keeps the home tab's room list as maps built by `AreaPages::toMap`. It is rebuilt from the room
 * registry whenever rooms or their light assignments change, and the list is filled once at
 * construction.
 */
#include "features/scene/area_list_state.h"

#include "core/registries/area_manager.h"
#include "features/scene/area_pages.h"

namespace quorvel {

AreaListState::AreaListState(QObject* parent) : QObject(parent)
{
    AreaManager& manager = AreaPages::manager();
    connect(&manager, &AreaManager::areasChanged, this, &AreaListState::rebuild);
    connect(&manager, &AreaManager::areaDevicesChanged, this, &AreaListState::rebuild);
    // The list is filled right away, so QML has rooms before any registry signal.
    rebuild();
}

void AreaListState::rebuild()
{
    const AreaManager& manager = AreaPages::manager();
    QVariantList areas;
    for (const AreaModel& area : manager.areas())
        areas.append(AreaPages::toMap(area, int(manager.getDeviceIdsForArea(area.id).size())));
    // An unchanged list emits nothing. This matters because every mapping change in any room
    // triggers a rebuild.
    if (areas == m_areas)
        return;
    m_areas = areas;
    Q_EMIT areasChanged();
}

} // namespace quorvel

#include "moc_area_list_state.cpp"
