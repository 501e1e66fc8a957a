import QtQuick
import QtQuick.Shapes
import Quorvel.L10n

// The in-app list of capture sources: a sheet rising from the bottom over a
// dimmed window. A tap on a row chooses that source; a tap on the dimmed part
// dismisses the sheet.
Item {
    id: sheet
    objectName: "desktopSourcePickerSheet"
    // One map per source: "title", "appName", "isDisplay".
    property var sources: []
    property bool opened: false
    // The row tapped, or -1 when dismissed; once.
    signal finished(int index)
    // The sheet has slid away and can go.
    signal closed()

    anchors.fill: parent
    z: 1000
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    property bool done: false
    function finish(index) {
        if (done)
            return
        done = true
        opened = false
        finished(index)
    }
    Component.onCompleted: opened = true
    // Escape dismisses it as a tap on the scrim does.
    function closeByEscape() { sheet.finish(-1) }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: sheet.opened ? 0.54 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        MouseArea {
            objectName: "desktopSourcePickerScrim"
            anchors.fill: parent
            enabled: sheet.opened
            onClicked: sheet.finish(-1)
        }
    }

    Rectangle {
        id: panel
        objectName: "desktopSourcePickerPanel"
        width: parent.width
        // The rounding sits on the top corners only: the panel runs on below
        // the window's edge by its radius.
        readonly property real contentHeight: column.implicitHeight
        height: contentHeight + radius
        radius: 20
        color: "#1B1D2A"
        y: sheet.opened ? sheet.height - contentHeight : sheet.height
        Behavior on y {
            NumberAnimation {
                id: slide
                duration: 220
                easing.type: Easing.OutCubic
                onRunningChanged: if (!running && !sheet.opened) sheet.closed()
            }
        }
        MouseArea { anchors.fill: parent } // taps on the panel stay on it

        Column {
            id: column
            width: parent.width
            topPadding: 16
            bottomPadding: 16

            Text {
                objectName: "desktopSourcePickerHeader"
                width: parent.width
                leftPadding: 20
                rightPadding: 20
                topPadding: 8
                bottomPadding: 8
                text: L10n.t.trParams("desktop_source_picker_title", { "count": sheet.sources.length })
                color: "white"
                font.pixelSize: 16
                font.bold: true
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
            Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }

            Text {
                objectName: "desktopSourcePickerEmpty"
                visible: sheet.sources.length === 0
                width: parent.width
                padding: 24
                text: L10n.t.tr("desktop_source_picker_empty")
                color: "white"
                font.pixelSize: 14
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            ListView {
                id: list
                objectName: "desktopSourcePickerList"
                visible: sheet.sources.length > 0
                width: parent.width
                // Only the height the rows need, the sheet at most 9/16 of the window.
                height: visible ? Math.min(contentHeight, sheet.height * 9 / 16 - 80) : 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: sheet.sources
                delegate: Item {
                    required property var modelData
                    required property int index
                    objectName: "desktopSource_" + index
                    width: ListView.view.width
                    height: 56

                    Rectangle {
                        visible: index > 0
                        width: parent.width
                        height: 1
                        color: Qt.rgba(1, 1, 1, 0.10)
                    }
                    Item {
                        id: icon
                        objectName: "desktopSourceIcon"
                        property bool isDisplay: modelData.isDisplay === true
                        property color tint: isDisplay ? "#18FFFF" : Qt.rgba(1, 1, 1, 0.7)
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        Shape {
                            anchors.fill: parent
                            ShapePath {
                                fillColor: icon.tint
                                strokeColor: "transparent"
                                PathSvg {
                                    path: icon.isDisplay
                                          ? "M21 2H3c-1.1 0-2 .9-2 2v12c0 1.1.9 2 2 2h7v2H8v2h8v-2h-2v-2h7c1.1 0 2-.9 2-2V4c0-1.1-.9-2-2-2zm0 14H3V4h18v12z"
                                          : "M19 4H5c-1.11 0-2 .9-2 2v12c0 1.1.89 2 2 2h14c1.1 0 2-.9 2-2V6c0-1.1-.89-2-2-2zm0 14H5V8h14v10z"
                                }
                            }
                        }
                    }
                    Column {
                        anchors.left: icon.right
                        anchors.leftMargin: 16
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            objectName: "desktopSourceTitle"
                            width: parent.width
                            text: modelData.title
                            color: "white"
                            font.pixelSize: 13
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                        }
                        Text {
                            objectName: "desktopSourceAppName"
                            width: parent.width
                            text: modelData.appName
                            color: Qt.rgba(1, 1, 1, 0.5)
                            font.pixelSize: 11
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: sheet.opened
                        onClicked: sheet.finish(index)
                    }
                }
            }
        }
    }
}
