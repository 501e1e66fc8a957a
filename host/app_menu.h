#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

struct AppMenuItem {
    QString identifier;
    QString title;
    std::function<void()> action;
};

// One menu of the window's menu bar.
class AppMenu : public QObject {
    Q_OBJECT
public:
    explicit AppMenu(QString title, QObject* parent = nullptr) : QObject(parent), m_title(std::move(title)) {}

    const QString& title() const { return m_title; }
    int count() const { return int(m_items.size()); }
    const AppMenuItem& itemAt(int index) const { return m_items.at(size_t(index)); }
    void insertItem(int index, AppMenuItem item);
    void addItem(AppMenuItem item) { insertItem(count(), std::move(item)); }
    // Runs the item's action, as a click on it does.
    void trigger(int index) const;

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    std::vector<AppMenuItem> m_items;
};

// The menus of the window, the application menu first. What a view shows
// of it: `menus` as [{title, items: [{identifier, title}]}].
class AppMenuBar : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList menus READ menus NOTIFY changed)
public:
    using QObject::QObject;

    AppMenu* addMenu(const QString& title);
    int count() const { return int(m_menus.size()); }
    AppMenu* menuAt(int index) const { return m_menus.at(size_t(index)); }

    QVariantList menus() const;
    Q_INVOKABLE void trigger(int menu, int item) const;

Q_SIGNALS:
    void changed();

private:
    std::vector<AppMenu*> m_menus;
};

} // namespace quorvel
