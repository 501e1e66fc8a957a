#pragma once

#include <QQuickItem>
#include <QString>

namespace quorvel::test {

// The item of that object name at or below `from`, searched through the
// visual tree: delegates and loaded pages are not QObject children of the
// root. Nothing when there is no such item (or no `from`).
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

} // namespace quorvel::test
