#pragma once

#include "core/mirelune/mirelune_models.h"

#include <QList>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class QQuickItem;

namespace quorvel {

// The in-app list of capture sources, a sheet rising over the window that
// holds `context`: the chosen source, or nothing when the sheet was
// dismissed, `context` has no window or it went away while the sheet was up.
QCoro::Task<std::optional<DisplayWindowInfo>> showDesktopSourcePickerSheet(QQuickItem* context,
                                                                           QList<DisplayWindowInfo> sources);

// Where the sheet's view is loaded from (the App's module by default; tests
// load the file itself).
void setDesktopSourcePickerSheetUrl(const QUrl& url);

}  // namespace quorvel
