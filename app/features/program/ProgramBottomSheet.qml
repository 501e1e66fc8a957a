import QtQuick

// A modal sheet that rises from the bottom over a dimmed page; a tap on the
// dimmed part closes it. The content goes into `content`.
Item {
    id: sheet
    property real sheetHeight: 300
    property bool opened: false
    default property alias content: panel.data
    signal dismissed()
    anchors.fill: parent
    visible: opened || slide.running
    z: 10

    function open() { opened = true }
    function close() { opened = false }
    // Escape closes it as a tap on the dimmed page does; while it slides
    // away it still takes the key, so that it reaches nothing below.
    function closeByEscape() {
        if (!sheet.opened)
            return
        sheet.close()
        sheet.dismissed()
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: sheet.opened ? 0.45 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        // While the sheet slides away, taps on it or on the dimmed page
        // were meant for the sheet and go nowhere.
        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (!sheet.opened)
                    return
                sheet.close()
                sheet.dismissed()
            }
        }
    }

    Rectangle {
        id: panel
        objectName: "programSheetPanel"
        width: parent.width
        height: sheet.sheetHeight + 20
        y: sheet.opened ? parent.height - sheet.sheetHeight : parent.height
        radius: 20
        color: "#1F2128"
        Behavior on y { NumberAnimation { id: slide; duration: 220; easing.type: Easing.OutCubic } }
        MouseArea { anchors.fill: parent } // taps on the sheet stay on it
        enabled: sheet.opened
    }
}
