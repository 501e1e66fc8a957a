#pragma once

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

private:
    void fixSize();
    void onStatusChanged(QQuickView::Status status);

    QStringList m_registeredPlugins;
};

} // namespace quorvel
