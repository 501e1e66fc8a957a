#pragma once

#include <QObject>
#include <QVariantList>

namespace quorvel {

// The rooms for the home tab's areas section, in the registry's order, each
// as AreaPages::toMap gives it; follows the room registry.
class AreaListState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList areas READ areas NOTIFY areasChanged)
public:
    explicit AreaListState(QObject* parent = nullptr);
    QVariantList areas() const { return m_areas; }

Q_SIGNALS:
    void areasChanged();

private:
    void rebuild();
    QVariantList m_areas;
};

} // namespace quorvel
