#pragma once

#include "features/entertainment_space/models/entertainment_room_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include <optional>

namespace quorvel {

class EntertainmentSpaceController;

// The direction sheet of one light strip: the strip as the registered
// controller holds it now (or as the sheet was opened with, once it has left
// the room), and each choice handed straight to the controller.
class LightstripDirectionSheetState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString nodeId READ nodeId WRITE setNodeId NOTIFY nodeChanged)
    Q_PROPERTY(QObject* controller READ controller NOTIFY controllerChanged)
    Q_PROPERTY(QString roomPicture READ roomPicture NOTIFY controllerChanged)
    Q_PROPERTY(QString name READ name NOTIFY nodeChanged)
    Q_PROPERTY(QString lengthText READ lengthText NOTIFY nodeChanged)
    Q_PROPERTY(bool planar READ planar NOTIFY nodeChanged)
    Q_PROPERTY(bool xAxis READ xAxis NOTIFY nodeChanged)
    Q_PROPERTY(bool cableNear READ cableNear NOTIFY nodeChanged)

public:
    explicit LightstripDirectionSheetState(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    QString nodeId() const { return m_nodeId; }
    void setNodeId(const QString& id);
    QObject* controller() const;
    // The room's own picture (the page's tab does not change it here).
    QString roomPicture() const;
    QString name() const;
    QString lengthText() const;
    bool planar() const;
    bool xAxis() const;
    bool cableNear() const;
    // The node as shown: the room's version, else the one the sheet opened on.
    std::optional<IsometricLightNode> node() const;

    Q_INVOKABLE void choosePose(bool upright);
    Q_INVOKABLE void chooseHeading(bool yAxis);
    Q_INVOKABLE void chooseCable(bool near);
    Q_INVOKABLE void panUpdate(double dx, double dy, double width, double height);
    Q_INVOKABLE void setDragging(bool dragging);

    // A length as the shortest decimal text of the number, with at least one
    // fraction digit, in the shown language's form ("1.5", "2.0"; "1,5" in German).
    static QString plainDecimal(double value);

Q_SIGNALS:
    void nodeChanged();
    void controllerChanged();

private:
    void attach();

    QString m_nodeId;
    QPointer<EntertainmentSpaceController> m_controller;
    std::optional<IsometricLightNode> m_inputNode;
    bool m_complete = false;
};

}  // namespace quorvel
