#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace quorvel {

class SceneViewModel;

// What a scene's 40-point circle shows: its stored thumbnail (through the
// "scenethumb" image provider) when there is one; else, for a preset scene,
// the built-in picture of its preset (preset id 1..9, else scene id 1..9);
// else its colour fill. The fill also lies under a picture that fails.
class SceneThumbnailModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModelObject WRITE setViewModelObject NOTIFY changed)
    Q_PROPERTY(QString source READ source NOTIFY changed)
    Q_PROPERTY(QString placeholderSource READ placeholderSource NOTIFY changed)
    Q_PROPERTY(QVariantList fillColors READ fillColors NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
public:
    explicit SceneThumbnailModel(QObject* parent = nullptr);

    QObject* viewModelObject() const;
    void setViewModelObject(QObject* viewModel);
    void setViewModel(SceneViewModel* viewModel);

    const QString& source() const { return m_source; }
    const QString& placeholderSource() const { return m_placeholder; }
    const QVariantList& fillColors() const { return m_fill; }
    const QString& name() const { return m_name; }

Q_SIGNALS:
    void changed();

private:
    void _loadThumbnail();

    QPointer<SceneViewModel> m_viewModel;
    QString m_source;
    QString m_placeholder;
    QVariantList m_fill;
    QString m_name;
    QMetaObject::Connection m_sceneChanged;
};

} // namespace quorvel
