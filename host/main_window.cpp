#include "main_window.h"

#include "plugin_registry.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>

#include <cstdio>

namespace quorvel {

MainWindow::MainWindow()
{
    setTitle(QStringLiteral("quorvel"));
    setColor(QColor(0x25, 0x26, 0x28));
    setResizeMode(QQuickView::SizeRootObjectToView);
    engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    connect(this, &QQuickView::statusChanged, this, &MainWindow::onStatusChanged);

    PluginRegistry registry(*engine(), m_messenger);
    registerGeneratedPlugins(registry);
    m_registeredPlugins = registry.registeredKeys();

    fixSize();
}

void MainWindow::fixSize()
{
    // Equal minimum and maximum sizes make the window manager offer no
    // resizing; title bar, close and minimise stay as the desktop draws them.
    const QSize size(kWidth, kHeight + m_topBarHeight);
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
}

void MainWindow::setTopBar(QQuickItem* bar)
{
    m_topBar = bar;
    bar->setParentItem(contentItem());
    bar->setPosition(QPointF(0, 0));
    bar->setWidth(kWidth);
    m_topBarHeight = int(std::ceil(bar->height()));
    fixSize();
    layoutContent();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QQuickView::resizeEvent(event);
    layoutContent();
}

void MainWindow::layoutContent()
{
    // The view sizes its root to the whole window; with a bar the root sits
    // below it at its own fixed size.
    QQuickItem* root = rootObject();
    if (!root || m_topBarHeight == 0)
        return;
    root->setPosition(QPointF(0, m_topBarHeight));
    root->setSize(QSizeF(kWidth, kHeight));
}

void MainWindow::start(const Entry& entry)
{
    show();
    entry(*this);
}

void MainWindow::onStatusChanged(QQuickView::Status status)
{
    if (status == QQuickView::Ready)
        layoutContent();
    if (status != QQuickView::Error)
        return;
    QString message = QStringLiteral("[Host] Failed to load ") + source().toString();
    for (const QQmlError& error : errors())
        message += QStringLiteral("\n  ") + error.toString();
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    // Queued: the load may happen before the event loop runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

} // namespace quorvel

#include "moc_main_window.cpp"
