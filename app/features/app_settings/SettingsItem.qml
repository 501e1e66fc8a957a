import QtQuick

// One entry of a settings card: icon, title, optional subtitle, then the
// trailing value, the update dot and a chevron. The whole row is tappable.
Item {
    id: item
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property string trailingValue: ""
    property bool showUpdateDot: false
    signal tapped()

    width: parent ? parent.width : 0
    height: Math.max(56, texts.implicitHeight + 24)

    SettingsIcon {
        id: leading
        objectName: "settingsItemIcon"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: item.icon
        size: 28
    }

    Column {
        id: texts
        anchors.left: leading.right
        anchors.leftMargin: 14
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "settingsItemTitle"
            width: parent.width
            // Set, so that it is mirrored: left alone, a text follows its own
            // script and a Latin one stays on the left in Arabic.
            horizontalAlignment: Text.AlignLeft
            text: item.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 16
        }
        Text {
            objectName: "settingsItemSubtitle"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            visible: item.subtitle !== ""
            text: item.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 13
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "settingsItemTrailing"
            visible: item.trailingValue !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 96)
            text: item.trailingValue
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 14
        }
        Item { visible: item.trailingValue !== ""; width: 8; height: 1 }
        Rectangle {
            objectName: item.showUpdateDot ? "app_update_cell_dot" : ""
            visible: item.showUpdateDot
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            color: "#FF5252"
        }
        Item { visible: item.showUpdateDot; width: 12; height: 1 }
        SettingsIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
            color: Qt.rgba(1, 1, 1, 0.54)
            mirrored: item.LayoutMirroring.enabled
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: item.tapped()
    }
}
