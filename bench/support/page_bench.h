#pragma once

// What the page benchmarks share: their main, a page in a window of the
// application's size, and waiting for the window's frames.

#include "l10n/l10n_qml.h"
#include "l10n/translations_startup.h"
#include "log/app_log.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace quorvel::bench {

// A page in a 420 × 780 window of its own; the page goes before the window.
struct PageWindow {
    QQuickWindow window;
    std::unique_ptr<QQuickItem> page;

    // Builds the page from `component` and shows it; false, with no page,
    // when the component fails.
    bool show(QQmlComponent& component)
    {
        page.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!page)
            return false;
        window.resize(420, 780);
        page->setParentItem(window.contentItem());
        page->setSize({420, 780});
        window.show();
        return true;
    }

    // Shows the page and waits for its first frame; false, with the
    // benchmark skipped, when either fails.
    bool showFirstFrame(QQmlComponent& component, benchmark::State& state);
};

// Until the window swaps a frame after which `done` holds, asking for none
// (first frames, running animations); false when none did within `limitMs`.
inline bool waitForFrameWhere(QQuickWindow& window, const std::function<bool()>& done, int limitMs = 10000)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (done())
            loop.quit();
    });
    limit.start(limitMs);
    loop.exec();
    return limit.isActive();
}

// Asks for a frame and waits until one is swapped; false when none was
// within `limitMs`.
inline bool nextFrame(QQuickWindow& window, int limitMs = 2000)
{
    window.update();
    return waitForFrameWhere(window, [] { return true; }, limitMs);
}

inline bool PageWindow::showFirstFrame(QQmlComponent& component, benchmark::State& state)
{
    if (!show(component)) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return false;
    }
    if (!waitForFrameWhere(window, [] { return true; })) {
        state.SkipWithError("no first frame");
        return false;
    }
    return true;
}

// The main of a page benchmark: pages drawn offscreen (unless the
// environment names another platform) with the software renderer, the
// console quiet, the texts and their QML types in place; then `setUp`
// (the program's own QML types), the benchmarks the command line names,
// and `tearDown` while the application still runs.
inline int runPageBenchmarks(int argc, char** argv, const std::function<void()>& setUp,
                             const std::function<void()>& tearDown = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    AppLog::setConsoleEnabled(false);
    QGuiApplication app(argc, argv);
    initializeTranslations();
    L10nQml::registerQmlTypes();
    if (setUp)
        setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (tearDown)
        tearDown();
    return 0;
}

} // namespace quorvel::bench
