#pragma once

#include "features/entertainment_space/models/entertainment_room_model.h"

#include <QObject>
#include <QPointF>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace quorvel {

class EntertainmentSpaceController;

// What the entertainment-space page shows of its controller, and the page's
// gestures turned into controller calls. The controller is the one its route
// registered; without one the page makes and registers its own from
// `scoped`, `scopedDeviceIds` and `spaceType`.
class EntertainmentSpacePageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool scoped MEMBER m_scoped)
    Q_PROPERTY(QStringList scopedDeviceIds MEMBER m_scopedDeviceIds)
    Q_PROPERTY(QString spaceType MEMBER m_spaceType)
    Q_PROPERTY(QObject* controller READ controller NOTIFY controllerChanged)
    Q_PROPERTY(QString title READ title NOTIFY roomChanged)
    Q_PROPERTY(bool hasNodes READ hasNodes NOTIFY roomChanged)
    Q_PROPERTY(QString roomPicture READ roomPicture NOTIFY roomPictureChanged)
    // One entry per node: id, name, kind, image, glyph, multiChannel,
    // showsDirection. Replaced only when one of those changes.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    // Counts room changes, for bindings that read the nodes through calls.
    Q_PROPERTY(int roomRevision READ roomRevision NOTIFY roomChanged)

public:
    static constexpr double kTapRadius = 36;
    static constexpr double kStripPadding = 16;
    static constexpr double kItemSpacing = 10;

    explicit EntertainmentSpacePageState(QObject* parent = nullptr);
    ~EntertainmentSpacePageState() override;

    void classBegin() override {}
    void componentComplete() override;

    QObject* controller() const;
    EntertainmentSpaceController* room() const { return m_controller.get(); }
    QString title() const;
    bool hasNodes() const;
    QString roomPicture() const;
    QVariantList tiles() const { return m_tiles; }
    int roomRevision() const { return m_roomRevision; }

    // The node a tap at (x, y) on a canvas of that size hits, or an empty id.
    Q_INVOKABLE QString hitTest(double x, double y, double width, double height) const;
    Q_INVOKABLE void tapAt(double x, double y, double width, double height);
    Q_INVOKABLE void panUpdate(double dx, double dy, double width, double height);
    Q_INVOKABLE void setDragging(bool dragging);
    // Where the strip scrolls to centre the node's tile; -1 for none.
    Q_INVOKABLE double scrollTargetFor(const QString& id, double viewportWidth, double maxExtent) const;
    // The selected tile's fill: the node's preview colours when it has one
    // channel, else the selection blues.
    Q_INVOKABLE QStringList tileGradient(const QString& id) const;
    Q_INVOKABLE QString tileShadow(const QString& id) const;
    Q_INVOKABLE double shakeOffset(double t) const { return shakeOffsetAt(t); }

    static double shakeOffsetAt(double t);
    static double distanceToSegment(QPointF p, QPointF a, QPointF b);

Q_SIGNALS:
    void controllerChanged();
    void roomChanged();
    void roomPictureChanged();
    void tilesChanged();

private:
    void attach(std::shared_ptr<EntertainmentSpaceController> controller);
    void refreshTiles();

    bool m_scoped = false;
    QStringList m_scopedDeviceIds;
    QString m_spaceType = QStringLiteral("tv");
    std::shared_ptr<EntertainmentSpaceController> m_controller;
    bool m_ownsRegistration = false;
    QVariantList m_tiles;
    int m_roomRevision = 0;
};

}  // namespace quorvel
