#pragma once

#include "core/color/xyy_color.h"
#include "core/color/xyy_color_data.h"
#include "core/models/scene_type.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

class BleDevice;

// The fields of a scene, in declaration order, for designated initialisers.
struct SceneModelFields {
    int id = 0;
    QString name;
    QList<XyyColorData> colorDataList;
    std::optional<int> colorTemperature; // none: 4000 K
    double brightness = 1.0;
    int sortOrder = 0;
    std::optional<QString> iconKey;
    int speed = 0;
    bool autoPlay = false;
    std::optional<QList<int>> colorOrder;
    SceneType type = SceneType::preset;
    std::optional<int> presetID;
    std::optional<QStringList> activeDeviceIds;
};

// A named set of colours with brightness, speed and colour temperature.
// A value: edits make a new model; only the sort order is ever changed in
// place (by reordering).
class SceneModel {
public:
    static constexpr int kPreviewId = -999999;
    static constexpr int kDefaultColorTemperature = 4000;
    static constexpr int kGradientColorCount = 5;

    // The colour temperature is sanitised (1000..6500 K, none gives 4000).
    explicit SceneModel(SceneModelFields fields);

    int id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QList<XyyColorData>& colorDataList() const { return m_colorDataList; }
    int colorTemperature() const { return m_colorTemperature; }
    double brightness() const { return m_brightness; }
    int sortOrder() const { return m_sortOrder; }
    void setSortOrder(int sortOrder) { m_sortOrder = sortOrder; }
    const std::optional<QString>& iconKey() const { return m_iconKey; }
    int speed() const { return m_speed; }
    bool autoPlay() const { return m_autoPlay; }
    const std::optional<QList<int>>& colorOrder() const { return m_colorOrder; }
    SceneType type() const { return m_type; }
    const std::optional<int>& presetID() const { return m_presetID; }
    const std::optional<QStringList>& activeDeviceIds() const { return m_activeDeviceIds; }

    // Every field as it is now, for building a changed copy.
    SceneModelFields fields() const;
    SceneModel withSortOrder(int sortOrder) const;

    QList<QColor> colors() const;
    QList<XYYColor> xyyColors() const;
    // Rearranged by the resolved colour order; unchanged when it does not resolve.
    QList<QColor> displayOrderedColors() const;
    QList<XYYColor> displayOrderedXyyColors() const;

    // Position i of the result is the stored index of the colour shown at i.
    // A permutation of 0..n-1 is taken as it is, one of 1..n less one; any
    // other order (or a length other than n) resolves to nothing.
    static std::optional<QList<int>> resolveColorOrder(const std::optional<QList<int>>& order, int count);
    std::optional<QList<int>> resolvedColorOrder() const { return resolveColorOrder(m_colorOrder, int(m_colorDataList.size())); }

    // Lights with colour points take every scene; a light without any takes
    // only the built-in presets it can show (1..4 and 7..9).
    bool supportsDevice(const BleDevice& device) const;
    bool supportsColorPoints(int colorPoints) const;

    // Preview scenes (id kPreviewId).
    static SceneModel createPresetScene(const QColor& color, int colorTemperature, std::optional<int> presetID,
                                        double brightness);
    static SceneModel createGradientScene(int colorTemperature, int speed, const QList<XYYColor>& colors,
                                          double brightness);
    // None for no colours. With a preset id: the preset preview of the first
    // colour; else a gradient preview of the colours padded or cut to five.
    static std::optional<SceneModel> createTempSceneForPreview(const QList<XYYColor>& colors, int speed,
                                                               double brightness,
                                                               int colorTemperature = kDefaultColorTemperature,
                                                               std::optional<int> presetID = std::nullopt);

    // The first five colours, the last one repeated up to five; an empty
    // list stays empty.
    template <typename T>
    static QList<T> padToGradient(const QList<T>& colors)
    {
        if (colors.isEmpty())
            return colors;
        QList<T> result = colors.mid(0, kGradientColorCount);
        while (result.size() < kGradientColorCount)
            result.append(result.constLast());
        return result;
    }

    friend bool operator==(const SceneModel&, const SceneModel&) = default;

private:
    int m_id;
    QString m_name;
    QList<XyyColorData> m_colorDataList;
    int m_colorTemperature;
    double m_brightness;
    int m_sortOrder;
    std::optional<QString> m_iconKey;
    int m_speed;
    bool m_autoPlay;
    std::optional<QList<int>> m_colorOrder;
    SceneType m_type;
    std::optional<int> m_presetID;
    std::optional<QStringList> m_activeDeviceIds;
};

} // namespace quorvel
