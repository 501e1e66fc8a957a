#pragma once

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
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
// within `limitMs`.
inline bool waitForFrame(QQuickWindow& window, int limitMs = 10000)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    window.requestUpdate();
    loop.exec();
    return limit.isActive();
}

} // namespace quorvel::test
