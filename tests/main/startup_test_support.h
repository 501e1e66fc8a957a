/*
 * Start-up test helpers: launchStages gives the launch tracker's recorded stage names in record
 * order, and readAll gives a file's bytes, or empty when it cannot be opened.
 */
#pragma once

#include "core/services/app_launch_tracker.h"
#include "support/quick_test_support.h"

#include <QFile>
#include <QQuickItem>
#include <QStringList>

namespace quorvel::test {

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
