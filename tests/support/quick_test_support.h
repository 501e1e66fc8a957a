#pragma once

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QEventLoop>
#include <QList>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <utility>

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

// The content of the picture chooser's own window while it shows (Qt's own
// file dialog opens there, not in the page's window); none otherwise.
inline QQuickItem* pictureChooserContent()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->isVisible() && quick->objectName() == QLatin1String("pictureChooserWindow"))
            return quick->contentItem();
    }
    return nullptr;
}

// The item a Loader holds, or none until it has loaded: a Loader in a
// view's delegate is built in the frames after the delegate appears.
inline QQuickItem* loadedItem(const QQuickItem* loader)
{
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

// Whether every active Loader at or below `from` whose object name starts
// with `prefix` holds its item.
inline bool allLoaded(const QQuickItem* from, const QString& prefix)
{
    if (!from)
        return false;
    if (from->objectName().startsWith(prefix) && from->property("active").toBool() && !loadedItem(from))
        return false;
    const QList<QQuickItem*> children = from->childItems();
    return std::all_of(children.cbegin(), children.cend(), [&](const QQuickItem* child) { return allLoaded(child, prefix); });
}

// The popup that shows `inside` (a dialog, a sheet, a menu), or none: a
// popup's own item has the popup for its QObject parent.
inline QObject* popupOf(const QQuickItem* inside)
{
    for (const QQuickItem* at = inside; at; at = at->parentItem()) {
        if (at->parent() && at->parent()->inherits("QQuickPopup"))
            return at->parent();
    }
    return nullptr;
}

// Whether `inside` shows in a popup that has opened: its entrance has ended,
// so a tap lands where its items rest.
inline bool inOpenedPopup(const QQuickItem* inside)
{
    const QObject* popup = popupOf(inside);
    return popup && popup->property("opened").toBool() && inside->isVisible();
}

// The views of several source folders side by side in `dir`, as the App's
// one QML module holds them; returns the folder to load them from.
inline QString flatQmlViews(const QTemporaryDir& dir, std::initializer_list<const char*> folders)
{
    for (const char* folder : folders) {
        for (const QString& name : QDir(QString::fromLatin1(folder)).entryList({QStringLiteral("*.qml")}))
            QFile::link(QString::fromLatin1(folder) + QLatin1Char('/') + name, dir.filePath(name));
    }
    return dir.path();
}

// A picture of one colour as PNG bytes, as stored thumbnails are.
inline QByteArray filledPng(const QColor& fill, QSize size = {200, 200})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Hands a QML engine that serves the whole program (the texts' singleton
// serves one engine) to the application object, which deletes it as it goes:
// what the engine's script heap holds is freed before the program ends, where
// a leak check would otherwise count all of it.
inline QQmlEngine* deletedWithApplication(QQmlEngine* engine)
{
    static QList<QQmlEngine*> engines;
    if (engines.isEmpty())
        qAddPostRoutine([] { qDeleteAll(std::exchange(engines, {})); });
    engines.append(engine);
    return engine;
}

// Asks for a frame and waits until it is on screen; false when none came
// within `limitMs`. The window's own update() marks the frame as wanted: a
// bare update request draws nothing when nothing changed, and no frame is
// swapped.
inline bool waitForFrame(QQuickWindow& window, int limitMs = 10000)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    window.update();
    loop.exec();
    return limit.isActive();
}

// Whether an animation at or below `from` loops for ever.
inline bool loopsForEver(const QObject* from)
{
    if (from->inherits("QQuickAbstractAnimation") && from->property("loops").toInt() <= 0)
        return true;
    const QObjectList children = from->children();
    return std::any_of(children.cbegin(), children.cend(), [](const QObject* child) { return loopsForEver(child); });
}

// The animations still running at or below `from` that will end, each
// named with the object that holds it: a page's transitions, a popup's
// entrance, a Behavior's easing, a tap's pulse. An animation that loops for
// ever (a spinner, edit mode's wiggle) never ends and is left out. A
// Transition (a popup's enter and exit, a change of state, a view's add or
// move) runs copies of its animations, whose own `running` stays false: the
// Transition itself tells. Items are walked through the visual tree too: a
// view's delegates are not QObject children of the view.
inline QStringList runningAnimations(const QObject* from)
{
    QStringList found;
    if (!from)
        return found;
    const bool animation = from->inherits("QQuickAbstractAnimation") && from->property("running").toBool();
    const bool transition = from->inherits("QQuickTransition") && from->property("running").toBool();
    if ((animation || transition) && !loopsForEver(from)) {
        const QObject* holder = from->parent();
        found << QStringLiteral("%1 in %2 \"%3\"")
                     .arg(QString::fromLatin1(from->metaObject()->className()),
                          holder ? QString::fromLatin1(holder->metaObject()->className()) : QStringLiteral("nothing"),
                          holder ? holder->objectName() : QString());
    }
    for (const QObject* child : from->children())
        found << runningAnimations(child);
    if (const auto* item = qobject_cast<const QQuickItem*>(from)) {
        for (const QQuickItem* child : item->childItems()) {
            if (child->parent() != from)
                found << runningAnimations(child);
        }
    }
    return found;
}

inline bool animationsAtRest(const QObject* from)
{
    return runningAnimations(from).isEmpty();
}

// Waits until `window` has come to rest: no animation that ends is running
// at or below `scope` (the whole window when none), and a frame has been
// drawn since, so that every view has laid out what the animations left (a
// view places its delegates in the frame after their sizes change). False
// when it did not come to rest within `limitMs`.
inline bool waitForRest(QQuickWindow& window, const QObject* scope = nullptr, int limitMs = 10000)
{
    const QObject* root = scope ? scope : window.contentItem();
    const QDeadlineTimer deadline(limitMs);
    QStringList seen;
    bool framed = true;
    while (!deadline.hasExpired()) {
        seen = runningAnimations(root);
        if (seen.isEmpty()) {
            framed = waitForFrame(window, int(std::max<qint64>(1, deadline.remainingTime())));
            if (framed && animationsAtRest(root))
                return true;
        }
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    qWarning().noquote() << "not at rest after" << limitMs << "ms;" << (framed ? "" : "no frame came;")
                         << "running:" << seen.join(QStringLiteral(", "));
    return false;
}

} // namespace quorvel::test
