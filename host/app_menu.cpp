/*
 * Keeps the bar's menus and their items and turns them into the nested lists a view reads. Each
 * menu forwards its changed signal to the bar, so an insert, a new menu or a new translator all
 * notify the view. Titles marked as translated go through the bar's translator when one is set.
 * Triggers by menu and item index ignore indices out of range.
 */
#include "app_menu.h"

#include <QVariantMap>

namespace quorvel {

void AppMenu::insertItem(int index, AppMenuItem item)
{
    // Clamping makes any index valid: -3 inserts at the front, and 99 in a two-item menu appends
    // at position 2.
    m_items.insert(m_items.begin() + std::clamp(index, 0, count()), std::move(item));
    Q_EMIT changed();
}

void AppMenu::trigger(int index) const
{
    if (index < 0 || index >= count())
        return;
    // A copy: the action may change the menu.
    const std::function<void()> action = m_items[size_t(index)].action;
    // An item without an action is shown but does nothing when triggered.
    if (action)
        action();
}

AppMenu* AppMenuBar::addMenu(const QString& title, bool translated)
{
    // The bar is the parent, so Qt deletes the menus with the bar; m_menus holds plain pointers.
    auto* menu = new AppMenu(title, translated, this);
    connect(menu, &AppMenu::changed, this, &AppMenuBar::changed);
    m_menus.push_back(menu);
    Q_EMIT changed();
    return menu;
}

void AppMenuBar::setTranslator(Translate translate)
{
    m_translate = std::move(translate);
    Q_EMIT changed();
}

QString AppMenuBar::shown(const QString& title, bool translated) const
{
    // Without a translator, a title given as a key shows as the raw key.
    return translated && m_translate ? m_translate(title) : title;
}

QVariantList AppMenuBar::menus() const
{
    QVariantList menus;
    for (const AppMenu* menu : m_menus) {
        QVariantList items;
        for (int i = 0; i < menu->count(); ++i) {
            const AppMenuItem& item = menu->itemAt(i);
            items.append(QVariantMap{{QStringLiteral("identifier"), item.identifier},
                                     {QStringLiteral("title"), shown(item.title, item.translated)}});
        }
        menus.append(QVariantMap{{QStringLiteral("title"), shown(menu->title(), menu->isTranslated())},
                                 {QStringLiteral("items"), items}});
    }
    return menus;
}

void AppMenuBar::trigger(int menu, int item) const
{
    // Only the menu index is checked here; the menu checks the item index itself.
    if (menu >= 0 && menu < count())
        m_menus[size_t(menu)]->trigger(item);
}

} // namespace quorvel

#include "moc_app_menu.cpp"
