#pragma once

#include "core/models/scene_pod_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace quorvel {

class ScenePodController;

// What the library page shows of its controller: the sections of the six
// groups with their cards, and the gallery's scenes once a card is tapped.
class ScenePodPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showLoading READ showLoading NOTIFY sectionsChanged)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(int sectionCount READ sectionCount CONSTANT)
    Q_PROPERTY(bool isAddingScene READ isAddingScene NOTIFY isAddingSceneChanged)
public:
    explicit ScenePodPageState(QObject* parent = nullptr);
    // A gallery still open drops its record: the page is gone.
    ~ScenePodPageState() override;

    // Loading and "default" not there yet.
    bool showLoading() const;
    // Per group id in order: {groupId, title, rows, badge, loaded, scenes}.
    const QVariantList& sections() const { return m_sections; }
    int sectionCount() const;
    // One section; the page reads it per row so that a group arriving does
    // not rebuild the others (or lose the scroll position).
    Q_INVOKABLE QVariantMap sectionAt(int index) const;
    bool isAddingScene() const;

    Q_INVOKABLE void ensureGroupLoaded(const QString& groupId);
    // Opens the gallery on the tapped card once every group is loaded.
    Q_INVOKABLE void openPreview(const QString& groupId, int index);
    Q_INVOKABLE void previewPage(int index);
    Q_INVOKABLE void confirm(int index);
    Q_INVOKABLE void closeGallery();

    const QList<ScenePodModel>& galleryScenes() const { return m_galleryScenes; }
    // One row for the 24-hour groups (with their badge), two for the others.
    static int rowsFor(const QString& groupId);
    static QString titleFor(const QString& groupId, const QString& groupName);
    // The tapped scene in the list: the same scene id, else the same name and
    // category; not found → 0.
    static int findSceneIndex(const QList<ScenePodModel>& scenes, const ScenePodModel& scene);

Q_SIGNALS:
    void sectionsChanged();
    void isAddingSceneChanged();
    // `scenes` as card data.
    void galleryRequested(const QVariantList& scenes, int index);
    void confirmFinished();

private:
    void rebuildSections();
    void scheduleRebuild();

    QPointer<ScenePodController> m_controller;
    QVariantList m_sections;
    QList<ScenePodModel> m_galleryScenes;
    bool m_opening = false;
    // The controller's number for the open gallery; 0 when none is open.
    int m_galleryOpening = 0;
    bool m_rebuildPending = false;
};

} // namespace quorvel
