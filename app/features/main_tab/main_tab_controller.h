#pragma once

#include <QObject>
#include <QSet>
#include <QVariantList>

namespace quorvel {

// The state of the main tab page: the chosen tab and the tabs built so far.
// A tab's page is built the first time it is chosen and kept from then on.
class MainTabController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QVariantList loadedIndices READ loadedIndices NOTIFY loadedIndicesChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    // The bottom bar goes while the home tab is in edit mode.
    Q_PROPERTY(bool barHidden READ barHidden NOTIFY barHiddenChanged)

public:
    explicit MainTabController(QObject* parent = nullptr);

    int currentIndex() const { return m_currentIndex; }
    QVariantList loadedIndices() const;
    // Each tab as { labelKey, page, iconSelected, iconUnselected }.
    QVariantList tabs() const;

    bool barHidden() const;

    Q_INVOKABLE bool isLoaded(int index) const { return m_loadedIndices.contains(index); }
    Q_INVOKABLE void tapTab(int index);
    // Marks a build of the page for the launch metrics.
    Q_INVOKABLE void markBuild();

Q_SIGNALS:
    void currentIndexChanged();
    void loadedIndicesChanged();
    void barHiddenChanged();

private:
    void refreshPrograms();
    void watchHomeMode();

    int m_currentIndex = 0;
    QSet<int> m_loadedIndices{0};
};

} // namespace quorvel
