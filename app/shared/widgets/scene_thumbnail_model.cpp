/*
 * Supplies the view data for one scene thumbnail: the provider address of its stored picture, a
 * bundled preset placeholder, its fill colours and its name. _loadThumbnail recomputes all of it
 * and emits changed when a view model is set, when that view model's scene changes, and when the
 * cache clears this scene's entry.
 */
#include "shared/widgets/scene_thumbnail_model.h"

#include "core/registries/scene_view_model.h"
#include "log/app_log.h"
#include "shared/widgets/scene_thumbnail_cache.h"

namespace quorvel {

SceneThumbnailModel::SceneThumbnailModel(QObject* parent) : QObject(parent)
{
    // A clear for the shown scene reloads it, which gives a source carrying the new generation.
    connect(&SceneThumbnailCache::instance(), &SceneThumbnailCache::cleared, this, [this](int sceneId) {
        if (m_viewModel && m_viewModel->scene().id() == sceneId)
            _loadThumbnail();
    });
}

QObject* SceneThumbnailModel::viewModelObject() const
{
    return m_viewModel.data();
}

void SceneThumbnailModel::setViewModelObject(QObject* viewModel)
{
    // An object that is not a SceneViewModel becomes null, which empties every field.
    setViewModel(qobject_cast<SceneViewModel*>(viewModel));
}

void SceneThumbnailModel::setViewModel(SceneViewModel* viewModel)
{
    if (viewModel == m_viewModel)
        return;
    // The old view model's scene changes stop reloading this object before the new one is
    // connected.
    disconnect(m_sceneChanged);
    m_viewModel = viewModel;
    if (viewModel)
        m_sceneChanged = connect(viewModel, &SceneViewModel::sceneChanged, this, &SceneThumbnailModel::_loadThumbnail);
    _loadThumbnail();
}

void SceneThumbnailModel::_loadThumbnail()
{
    // Everything is cleared first, so without a view model every field is empty when changed is
    // emitted.
    m_source.clear();
    m_placeholder.clear();
    m_fill.clear();
    m_name.clear();
    if (m_viewModel) {
        const SceneModel& scene = m_viewModel->scene();
        m_name = scene.name();
        try {
            SceneThumbnailCache& cache = SceneThumbnailCache::instance();
            const std::optional<QByteArray> bytes = cache.bytesFor(scene.id());
            if (bytes && !bytes->isEmpty()) {
                // A new generation after the entry was cleared, so that the
                // view's picture cache does not hand back the old picture.
                m_source = QStringLiteral("image://%1/%2?%3")
                               .arg(QLatin1String(SceneThumbnailImageProvider::kName))
                               .arg(scene.id())
                               .arg(cache.generation(scene.id()));
            }
        } catch (const std::exception& error) {
            AppLog::print(QStringLiteral("加载场景缩略图失败: ") + QString::fromUtf8(error.what()));
        }
        if (scene.type() == SceneType::preset) {
            const std::optional<int> preset = scene.presetID();
            int n = 0;
            // A presetID in 1–9 is used first, otherwise a scene id in 1–9. So presetID 12 on
            // scene 3 gives preset/3, and neither in range gives no placeholder.
            if (preset && *preset >= 1 && *preset <= 9)
                n = *preset;
            else if (scene.id() >= 1 && scene.id() <= 9)
                n = scene.id();
            if (n > 0)
                m_placeholder = QStringLiteral("image://%1/preset/%2").arg(QLatin1String(SceneThumbnailImageProvider::kName)).arg(n);
        }
        for (const QColor& color : scene.colors())
            m_fill.append(color);
    }
    Q_EMIT changed();
}

} // namespace quorvel

#include "moc_scene_thumbnail_model.cpp"
