#pragma once

#include "core/color/xyy_color.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The fields of a library entry, for designated initialisers. The colour
// temperature given here is resolved by the constructor.
struct ScenePodFields {
    std::optional<QString> localImageName;
    std::optional<QString> remoteImageThumbUrl;
    std::optional<QString> remoteImageLargeUrl;
    QString name;
    QList<XYYColor> colors;
    double brightness = 1.0;
    std::optional<int> colorTemperature;
    std::optional<int> presetID;
    QString category = QStringLiteral("unknown");
    std::optional<QString> sceneId;
    std::optional<QString> author;
    std::optional<QString> sourceUrl;
    std::optional<QString> license;
    std::optional<int> speed;
    bool autoPlay = false;
};

// One entry of the scene library: colours, picture, brightness, colour
// temperature and photo credits. Immutable.
class ScenePodModel {
public:
    explicit ScenePodModel(ScenePodFields fields);

    // A cached entry; see the key list in the source. Never throws: missing
    // or mistyped values take their defaults.
    static ScenePodModel fromCacheJson(const QJsonObject& json);

    const std::optional<QString>& localImageName() const { return m_f.localImageName; }
    const std::optional<QString>& remoteImageThumbUrl() const { return m_f.remoteImageThumbUrl; }
    const std::optional<QString>& remoteImageLargeUrl() const { return m_f.remoteImageLargeUrl; }
    const QString& name() const { return m_f.name; }
    const QList<XYYColor>& colors() const { return m_f.colors; }
    double brightness() const { return m_f.brightness; }
    int colorTemperature() const { return *m_f.colorTemperature; }
    const std::optional<int>& presetID() const { return m_f.presetID; }
    const QString& category() const { return m_f.category; }
    const std::optional<QString>& sceneId() const { return m_f.sceneId; }
    const std::optional<QString>& author() const { return m_f.author; }
    const std::optional<QString>& sourceUrl() const { return m_f.sourceUrl; }
    const std::optional<QString>& license() const { return m_f.license; }
    const std::optional<int>& speed() const { return m_f.speed; }
    bool autoPlay() const { return m_f.autoPlay; }

    // The speed when it is 1..12, else 9.
    int playSpeed() const;
    // The large picture's address, else the small one's; none when both are empty.
    std::optional<QString> remoteDisplayImageUrl() const;
    bool hasRemoteImage() const { return remoteDisplayImageUrl().has_value(); }

private:
    ScenePodFields m_f;
};

} // namespace quorvel
