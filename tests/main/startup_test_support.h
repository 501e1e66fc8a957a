#pragma once

#include "core/services/app_launch_tracker.h"

#include <QFile>
#include <QQuickItem>
#include <QStringList>

namespace quorvel::test {

inline QQuickItem* findItem(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

inline QStringList launchStages()
{
    QStringList stages;
    for (const LaunchStageRecord& record : AppLaunchTracker::instance().records())
        stages << record.stage;
    return stages;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace quorvel::test
