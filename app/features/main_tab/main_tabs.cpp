/*
 * Holds the fixed, ordered list of main tabs. Entry positions must match the kHome to kSettings
 * constants, so reordering entries means changing those constants too.
 */
#include "features/main_tab/main_tabs.h"

namespace quorvel {

const QList<MainTab>& MainTabs::tabs()
{
    // Built once on the first call and returned by reference from then on.
    static const QList<MainTab> tabs = {
        {QStringLiteral("home_Light"), QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/HomePage.qml")), QStringLiteral("home"), QStringLiteral("home_outlined")},
        {QStringLiteral("program"), QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/ProgramTabPage.qml")), QStringLiteral("schedule"), QStringLiteral("schedule_outlined")},
        {QStringLiteral("rhythmPageTitle"), QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/DesktopRhythmSyncPage.qml")), QStringLiteral("equalizer"), QStringLiteral("equalizer")},
        {QStringLiteral("setting"), QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/SettingsPage.qml")), QStringLiteral("settings"), QStringLiteral("settings_outlined")},
    };
    return tabs;
}

} // namespace quorvel
