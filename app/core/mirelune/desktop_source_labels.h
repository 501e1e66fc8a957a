#pragma once

#include "core/mirelune/mirelune_models.h"

#include <QList>
#include <QString>

namespace quorvel {

// What the rhythm page shows for the plug-in's capture sources. The plug-in
// names displays and their owner in its own fixed words (its reply is a
// channel answer and has no tables); the page words a display's label itself
// from the source's type, its place in the list and its size, in the user's
// language. Windows keep their own titles.
class DesktopSourceLabels {
public:
    // The sources with `title` and `appName` as the page shows them.
    static QList<DisplayWindowInfo> shown(QList<DisplayWindowInfo> sources);
    // The one source that stands for a choice made in the system's picker.
    static QString systemPickerTitle();
};

} // namespace quorvel
