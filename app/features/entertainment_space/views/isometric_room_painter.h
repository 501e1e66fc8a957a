#pragma once

#include "features/entertainment_space/models/entertainment_room_model.h"

#include <QGradient>
#include <QPointer>
#include <QQuickPaintedItem>

#include <optional>
#include <vector>

namespace quorvel {

class EntertainmentSpaceController;

// Draws the lights of the room over its picture: a soft shadow on the floor
// under each light, the stems tying lights to the floor, their markers and,
// for the selected light, its strip in the colours it would receive.
//
// The nodes come from `controller` (all of them, or only `onlyNodeId`, which
// stays drawn as it was first found when it leaves the room), or are set
// directly with setNodes.
class IsometricRoomPainter : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString onlyNodeId READ onlyNodeId WRITE setOnlyNodeId NOTIFY onlyNodeIdChanged)
    Q_PROPERTY(QString selectedNodeId READ selectedNodeId WRITE setSelectedNodeId NOTIFY selectedNodeIdChanged)
    Q_PROPERTY(bool heightMode READ heightMode WRITE setHeightMode NOTIFY heightModeChanged)
    Q_PROPERTY(double shakeOffset READ shakeOffset WRITE setShakeOffset NOTIFY shakeOffsetChanged)

public:
    static constexpr QRgb kSelectedAccent = 0xFF007AFF;
    static constexpr QRgb kIdleAccent = 0xFFFF2D55;
    static constexpr QRgb kCableOuter = 0xFF00E5FF;
    static constexpr QRgb kCableInner = 0xFF141523;

    explicit IsometricRoomPainter(QQuickItem* parent = nullptr);

    QObject* controller() const;
    void setController(QObject* controller);
    QString onlyNodeId() const { return m_onlyNodeId; }
    void setOnlyNodeId(const QString& id);
    QString selectedNodeId() const { return m_selectedNodeId; }
    void setSelectedNodeId(const QString& id);
    bool heightMode() const { return m_heightMode; }
    void setHeightMode(bool heightMode);
    double shakeOffset() const { return m_shakeOffset; }
    void setShakeOffset(double offset);

    const std::vector<IsometricLightNode>& nodes() const { return m_nodes; }
    void setNodes(std::vector<IsometricLightNode> nodes);

    static QPointF project3DTo2D(const Vector3D& point, const QSizeF& size);
    // The selected strip's gradient: colour i at i / max(1, n - 1).
    static QGradientStops stripStops(const std::vector<quint32>& colors);
    // Ground shadows of every node, then every node, in list order.
    void paintRoom(QPainter& painter, const QSizeF& size) const;
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void controllerChanged();
    void onlyNodeIdChanged();
    void selectedNodeIdChanged();
    void heightModeChanged();
    void shakeOffsetChanged();

private:
    bool isSelected(const IsometricLightNode& node) const;
    void pullNodes();
    void drawGroundShadows(QPainter& painter, const QSizeF& size) const;
    void drawLightNodes(QPainter& painter, const QSizeF& size) const;
    void drawTvMarker(QPainter& painter, QPointF anchor, bool selected) const;
    void drawSelectedLight(QPainter& painter, const QSizeF& size, const IsometricLightNode& node, QPointF anchor) const;

    QPointer<EntertainmentSpaceController> m_controller;
    QMetaObject::Connection m_roomWatcher;
    QString m_onlyNodeId;
    std::optional<IsometricLightNode> m_keptNode;
    QString m_selectedNodeId;
    bool m_heightMode = false;
    double m_shakeOffset = 0;
    std::vector<IsometricLightNode> m_nodes;
};

}  // namespace quorvel
