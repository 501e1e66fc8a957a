import QtQuick

// Replaces the whole application when start-up failed.
Rectangle {
    id: app
    objectName: "startupErrorApp"
    required property string error
    color: appTheme.scaffoldBackground

    Text {
        objectName: "startupErrorText"
        anchors.fill: parent
        anchors.margins: 24
        text: app.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: appTheme.textBody
        font.pixelSize: 14
    }
}
