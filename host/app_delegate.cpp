/*
 * Adds, once launching has finished, a channel over which the host asks the App for an update
 * check, and a "Check for Updates…" item in the first menu of the bar. The channel needs a window
 * and a messenger. The item also needs a bar with at least one menu whose first menu lacks that
 * identifier. A click reaches checkForUpdatesClicked through a guarded pointer, which sends the
 * method with no arguments.
 */
#include "app_delegate.h"

#include "app_menu.h"
#include "main_window.h"

#include <QLocale>

namespace quorvel {

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching(MainWindow* window, Messenger* messenger, AppMenuBar* mainMenu)
{
    setupUpdateMenuAndChannel(window, messenger, mainMenu);
}

QString AppDelegate::checkForUpdatesTitle(const QStringList& preferredLanguages)
{
    // Only the first language counts: "zh-Hans" or "ZH" gives the Chinese title, while an empty
    // list or "en-US" gives the English one.
    if (!preferredLanguages.isEmpty() && preferredLanguages.first().toLower().startsWith(QLatin1String("zh")))
        return QStringLiteral("检查更新\u2026");
    return QStringLiteral("Check for Updates\u2026");
}

void AppDelegate::setupUpdateMenuAndChannel(MainWindow* window, Messenger* messenger, AppMenuBar* mainMenu)
{
    if (!window || !messenger)
        return;
    m_updateChannel = std::make_unique<MethodChannel>(*messenger, QString::fromLatin1(kChannelName));

    // The channel is already made here, so a bar without menus still leaves the delegate able to
    // ask for a check.
    if (!mainMenu || mainMenu->count() == 0)
        return;
    AppMenu* appMenu = mainMenu->menuAt(0);
    // A matching identifier already in the menu means a repeated call adds no second item.
    for (int i = 0; i < appMenu->count(); ++i) {
        if (appMenu->itemAt(i).identifier == QLatin1String(kItemIdentifier))
            return;
    }
    // The menu may keep the action after the delegate is gone; the guarded pointer then turns the
    // click into nothing.
    QPointer<AppDelegate> self(this);
    // The item goes second, after the first item; in an empty menu min gives 0.
    appMenu->insertItem(std::min(1, appMenu->count()),
                        AppMenuItem{QString::fromLatin1(kItemIdentifier), checkForUpdatesTitle(QLocale::system().uiLanguages()),
                                    [self] {
                                        if (self)
                                            self->checkForUpdatesClicked();
                                    }});
}

void AppDelegate::checkForUpdatesClicked()
{
    // The App answers in its own time; the host reads no answer.
    if (m_updateChannel)
        m_updateChannel->invokeMethod(QString::fromLatin1(kMethod));
}

} // namespace quorvel

#include "moc_app_delegate.cpp"
