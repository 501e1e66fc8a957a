#pragma once

#include "core/models/area_model.h"

#include <QString>
#include <QVariantMap>

namespace quorvel {

class AreaManager;

// What the room views share.
namespace AreaPages {
// The room registry registered in the ServiceRegistry, else the process's.
AreaManager& manager();
// One room as the views read it: id, name, iconKey, glyph, activeRhythmMode,
// brightness and deviceCount.
QVariantMap toMap(const AreaModel& area, int deviceCount);
// Pushes the route through the registered navigator (false without one,
// or when the navigator refuses it).
bool push(const QString& route, const QVariantMap& arguments = {});
} // namespace AreaPages

} // namespace quorvel
