/*
 * Keeps the main page's selected tab and the set of tabs whose pages have been built, and exposes
 * both to QML. Construction records a launch mark, registers the Home and Program controllers,
 * then relays Home's mode changes as barHiddenChanged, while barHidden asks Home afresh on each
 * read. tapTab ignores indices outside the tab list and adds a newly chosen tab to the loaded set
 * before switching. It also asks the Program controller to refresh on every tap of the Program
 * tab, including one on the tab already shown.
 */
#include "features/main_tab/main_tab_controller.h"

#include "core/services/app_launch_tracker.h"
#include "core/utils/service_registry.h"
#include "features/home/home_binding.h"
#include "features/home/home_controller.h"
#include "features/main_tab/main_tabs.h"
#include "features/program/program_binding.h"
#include "features/program/program_tab_controller.h"
#include "log/app_log.h"

#include <QVariantMap>

#include <algorithm>

namespace quorvel {

MainTabController::MainTabController(QObject* parent) : QObject(parent)
{
    AppLaunchTracker::mark(QStringLiteral("main_tab_init_state"));
    // The bindings run before watchHomeMode so that its registry lookup has registrations to find.
    HomeBinding::dependencies();
    ProgramBinding::dependencies();
    watchHomeMode();
}

void MainTabController::watchHomeMode()
{
    // A failed lookup is only logged: the bar signal stays unconnected and the controller works
    // without Home.
    try {
        if (auto home = ServiceRegistry::instance().find<HomeController>())
            connect(home.get(), &HomeController::modeChanged, this, &MainTabController::barHiddenChanged);
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[MainTabController] Home unavailable: ") + QString::fromUtf8(error.what()));
    }
}

bool MainTabController::barHidden() const
{
    auto home = ServiceRegistry::instance().find<HomeController>();
    // With no Home registered, the bar reads as shown.
    return home && home->mode() == HomePageMode::editing;
}

QVariantList MainTabController::loadedIndices() const
{
    // QSet has no order, so sorting gives QML a stable ascending list: {3, 0, 1} becomes [0, 1,
    // 3].
    QList<int> sorted(m_loadedIndices.begin(), m_loadedIndices.end());
    std::sort(sorted.begin(), sorted.end());
    QVariantList list;
    for (int index : sorted)
        list.append(index);
    return list;
}

QVariantList MainTabController::tabs() const
{
    QVariantList list;
    for (const MainTab& tab : MainTabs::tabs()) {
        list.append(QVariantMap{
            {QStringLiteral("labelKey"), tab.labelKey},
            {QStringLiteral("page"), tab.page},
            {QStringLiteral("iconSelected"), tab.iconSelected},
            {QStringLiteral("iconUnselected"), tab.iconUnselected},
        });
    }
    return list;
}

void MainTabController::tapTab(int index)
{
    if (index < 0 || index >= MainTabs::tabs().size())
        return;
    // Tapping the tab already shown changes nothing and emits nothing.
    if (index != m_currentIndex) {
        if (!m_loadedIndices.contains(index)) {
            m_loadedIndices.insert(index);
            Q_EMIT loadedIndicesChanged();
        }
        m_currentIndex = index;
        Q_EMIT currentIndexChanged();
    }
    // This check sits outside the index comparison, so tapping Program while already on it still
    // refreshes.
    if (index == MainTabs::kProgram)
        refreshPrograms();
}

void MainTabController::refreshPrograms()
{
    try {
        if (auto programs = ServiceRegistry::instance().find<ProgramTabController>())
            programs->refresh();
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[MainTabController] Programs unavailable: ") + QString::fromUtf8(error.what()));
    }
}

void MainTabController::markBuild()
{
    AppLaunchTracker::mark(QStringLiteral("main_tab_build"));
}

} // namespace quorvel

#include "moc_main_tab_controller.cpp"
