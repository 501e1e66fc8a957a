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
    QString title; // the text, or its translation key when `translated`
    std::function<void()> action;
    bool translated = false;
};

// One menu of the window's menu bar.
class AppMenu : public QObject {
    Q_OBJECT
public:
    explicit AppMenu(QString title, bool translated = false, QObject* parent = nullptr)
        : QObject(parent), m_title(std::move(title)), m_translated(translated)
    {
    }

    const QString& title() const { return m_title; }
    bool isTranslated() const { return m_translated; }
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
    bool m_translated;
    std::vector<AppMenuItem> m_items;
};

// The menus of the window, the application menu first. What a view shows
// of it: `menus` as [{title, items: [{identifier, title}]}], the titles given
// as keys looked up in the user's language.
class AppMenuBar : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList menus READ menus NOTIFY changed)
public:
    using Translate = std::function<QString(const QString& key)>;
    using QObject::QObject;

    // With `translated`, the title is a translation key.
    AppMenu* addMenu(const QString& title, bool translated = false);
    // The lookup for titles given as keys; without one they show as given.
    void setTranslator(Translate translate);
    // The language changed: the views read the titles again.
    void retranslate() { Q_EMIT changed(); }
    int count() const { return int(m_menus.size()); }
    AppMenu* menuAt(int index) const { return m_menus.at(size_t(index)); }

    QVariantList menus() const;
    Q_INVOKABLE void trigger(int menu, int item) const;

Q_SIGNALS:
    void changed();

private:
    QString shown(const QString& title, bool translated) const;

    std::vector<AppMenu*> m_menus;
    Translate m_translate;
};

} // namespace quorvel
