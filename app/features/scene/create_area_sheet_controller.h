#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QStringList>
#include <QVariantList>

namespace quorvel {

// The state behind the sheet that edits a room: its name, icon and lights.
// Nothing is written before save(); a room the registry does not hold yet
// starts as "新房间" with the sofa and no lights, and is created by save().
class CreateAreaSheetController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString areaId READ areaId WRITE setAreaId NOTIFY areaIdChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString iconKey READ iconKey NOTIFY iconKeyChanged)
    Q_PROPERTY(QVariantList iconOptions READ iconOptions CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int tickedCount READ tickedCount NOTIFY rowsChanged)

public:
    // The name a new room starts with, in the user's language.
    static QString newRoomName();

    explicit CreateAreaSheetController(QObject* parent = nullptr);

    QString areaId() const { return m_areaId; }
    void setAreaId(const QString& id);
    // Reads the room from the registry (QML calls it once the sheet is built).
    Q_INVOKABLE void load();
    void classBegin() override {}
    void componentComplete() override { load(); }

    QString name() const { return m_name; }
    void setName(const QString& name);
    QString iconKey() const { return m_iconKey; }
    // Each a map of "key", "label" and "glyph", in the grid's order.
    static QVariantList iconOptions();
    // One per paired light: "device" (the light), "id", "name", "ticked",
    // "owner" (the other room it is in, or empty) and "microphone".
    QVariantList rows() const;
    int tickedCount() const { return int(m_ticked.size()); }
    QStringList tickedIds() const;

    // Takes the icon; a name still untouched takes its label.
    Q_INVOKABLE void selectIcon(const QString& key);
    Q_INVOKABLE void setTicked(const QString& deviceId, bool ticked);
    // True once name, icon and lights are stored (the sheet then closes).
    // A blank name does nothing; a failed write changes nothing and shows why.
    Q_INVOKABLE bool save();

Q_SIGNALS:
    void areaIdChanged();
    void nameChanged();
    void iconKeyChanged();
    void rowsChanged();

private:
    QString m_areaId;
    QString m_name = newRoomName();
    QString m_iconKey = QStringLiteral("sofa");
    QSet<QString> m_ticked;
};

} // namespace quorvel
