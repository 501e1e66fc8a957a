#pragma once

#include "messenger.h"

#include <QPointer>
#include <QQuickView>

#include <functional>

namespace quorvel {

// The application's one window: a UI view of fixed size that the
// application library draws into. A view that fails to load ends the
// process with an error line and exit code 1.
class MainWindow : public QQuickView {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 780;

    using Entry = std::function<void(QQuickView&)>;

    MainWindow();

    // Shows the window and hands it to the application's entry point.
    void start(const Entry& entry);

    const QStringList& registeredPlugins() const { return m_registeredPlugins; }
    // The channels between the host, its plug-ins and the App.
    Messenger& messenger() { return m_messenger; }

    // Places `bar` above the content, which keeps its 420 × 780; the window
    // grows by the bar's height.
    void setTopBar(QQuickItem* bar);
    int topBarHeight() const { return m_topBarHeight; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fixSize();
    void layoutContent();
    void onStatusChanged(QQuickView::Status status);

    Messenger m_messenger;
    QStringList m_registeredPlugins;
    QPointer<QQuickItem> m_topBar;
    int m_topBarHeight = 0;
};

} // namespace quorvel
