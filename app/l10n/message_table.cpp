/*
 * Implements the two insertion-ordered maps. Each keeps a list for order and a hash for lookup,
 * and replacing a key never moves it.
 */
#include "l10n/message_table.h"

namespace quorvel {

MessageTable::MessageTable(std::initializer_list<std::pair<QString, QString>> entries)
{
    for (const auto& [key, text] : entries)
        insert(key, text);
}

void MessageTable::insert(const QString& key, const QString& text)
{
    auto it = m_texts.find(key);
    if (it != m_texts.end()) {
        it.value() = text;
        return;
    }
    m_keys.append(key);
    m_texts.insert(key, text);
}

void MessageTable::insertAll(const MessageTable& other)
{
    // An empty table just takes a shared copy of `other`, with its order exactly.
    if (isEmpty()) {
        *this = other;
        return;
    }
    m_keys.reserve(m_keys.size() + other.size());
    m_texts.reserve(m_keys.size() + other.size());
    for (const QString& key : other.m_keys)
        insert(key, other.m_texts.value(key));
}

void LocaleTables::insert(const QString& locale, const MessageTable& table)
{
    const auto it = m_index.constFind(locale);
    if (it != m_index.cend()) {
        // m_index holds positions in m_entries. Entries are never removed, so those positions stay
        // valid.
        m_entries[it.value()].second = table;
        return;
    }
    m_index.insert(locale, m_entries.size());
    m_entries.append({locale, table});
}

const MessageTable* LocaleTables::find(const QString& locale) const
{
    const auto it = m_index.constFind(locale);
    // The pointer points into m_entries and may dangle once a later insert reallocates the list.
    return it == m_index.cend() ? nullptr : &m_entries.at(it.value()).second;
}

QList<QString> LocaleTables::locales() const
{
    QList<QString> out;
    out.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        out.append(entry.first);
    return out;
}

} // namespace quorvel
