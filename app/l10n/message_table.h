#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace quorvel {

// An insertion-ordered map from key to text. Tables are small value types
// (implicitly shared), so handing one out is a cheap copy and changing the
// copy never touches the original.
class MessageTable {
public:
    MessageTable() = default;
    MessageTable(std::initializer_list<std::pair<QString, QString>> entries);

    // An equal key keeps its place and takes the new text.
    void insert(const QString& key, const QString& text);
    // Every entry of `other`, in its order, replacing equal keys.
    void insertAll(const MessageTable& other);

    const QString* find(const QString& key) const
    {
        const auto it = m_texts.constFind(key);
        return it == m_texts.cend() ? nullptr : &it.value();
    }
    bool contains(const QString& key) const { return m_texts.contains(key); }
    QString value(const QString& key) const { return m_texts.value(key); }
    qsizetype size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    const QList<QString>& keys() const { return m_keys; }

    friend bool operator==(const MessageTable& a, const MessageTable& b)
    {
        return a.m_keys == b.m_keys && a.m_texts == b.m_texts;
    }

private:
    QList<QString> m_keys;
    QHash<QString, QString> m_texts;
};

// An insertion-ordered map from locale key ("de_DE", "de", "zh-Hant") to a
// table; the shape of every translation registry.
class LocaleTables {
public:
    void insert(const QString& locale, const MessageTable& table);

    const MessageTable* find(const QString& locale) const;
    bool contains(const QString& locale) const { return m_index.contains(locale); }
    qsizetype size() const { return m_entries.size(); }
    QList<QString> locales() const;
    const QList<std::pair<QString, MessageTable>>& entries() const { return m_entries; }

private:
    QList<std::pair<QString, MessageTable>> m_entries;
    QHash<QString, qsizetype> m_index;
};

} // namespace quorvel
