#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace quorvel {

// One tab of the main page. `page` is the tab's view; a tab whose view
// does not exist yet shows an empty page.
struct MainTab {
    QString labelKey;
    QUrl page;
    // The icon's drawing, by name (see TabIcon.qml).
    QString iconSelected;
    QString iconUnselected;
};

class MainTabs {
public:
    static constexpr int kHome = 0;
    static constexpr int kProgram = 1;
    static constexpr int kRhythm = 2;
    static constexpr int kSettings = 3;

    static const QList<MainTab>& tabs();

private:
    MainTabs() = delete;
};

} // namespace quorvel
