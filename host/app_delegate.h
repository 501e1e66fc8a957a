#pragma once

#include "method_channel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace quorvel {

class AppMenuBar;
class MainWindow;

// The host's duties beyond the window: the update channel to the App and the
// "Check for Updates…" item of the application menu, whose click asks the
// App for a check.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannelName = "com.quorvel.desktop/update";
    static constexpr const char* kMethod = "checkForUpdates";
    static constexpr const char* kItemIdentifier = "CheckForUpdatesMenuItem";

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Runs once, after the window has been set up. Any of the three may be
    // missing; the steps that need it are then skipped.
    void applicationDidFinishLaunching(MainWindow* window, Messenger* messenger, AppMenuBar* mainMenu);
    void checkForUpdatesClicked();

    bool hasUpdateChannel() const { return m_updateChannel != nullptr; }

    // The item's title for the user's first preferred language.
    static QString checkForUpdatesTitle(const QStringList& preferredLanguages);

private:
    void setupUpdateMenuAndChannel(MainWindow* window, Messenger* messenger, AppMenuBar* mainMenu);

    std::unique_ptr<MethodChannel> m_updateChannel;
};

} // namespace quorvel
