import QtQuick
import Quorvel.EntertainmentSpace
import Quorvel.L10n
import Quorvel.Scene
import Quorvel.Widgets

// How a light strip is mounted: flat or upright, along which floor axis, and
// at which end its cable is. Each choice goes to the controller at once; the
// preview shows the strip in the room and moves it on the floor when dragged.
Rectangle {
    id: sheet
    objectName: "lightstripDirectionSheet"
    property alias nodeId: sheetState.nodeId
    readonly property alias sheetState: sheetState
    signal closeRequested()
    // Escape closes it as its close button does.
    function closeByEscape() { sheet.closeRequested() }
    color: "#141523"
    radius: 24
    // The lower corners are square.
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 24; color: parent.color }
    // Touches on the sheet stay on the sheet.
    MouseArea { anchors.fill: parent }

    LightstripDirectionSheetState { id: sheetState }

    // ---- header ----
    Item {
        id: header
        width: parent.width
        height: 12 + 40 + 8
        GlyphIcon {
            objectName: "directionSheetClose"
            anchors.left: parent.left
            anchors.leftMargin: 20
            y: 12 + 8
            width: 24
            height: 24
            glyph: 0xE16A
            color: "white"
            TapHandler { onTapped: sheet.closeRequested() }
        }
        Text {
            objectName: "directionSheetTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12 + 10
            width: parent.width - 160
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: sheetState.name
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 17
            font.bold: true
        }
        Text {
            objectName: "directionSheetDone"
            anchors.right: parent.right
            anchors.rightMargin: 12 + 8
            y: 12 + 10
            text: L10n.t.tr("done")
            textFormat: Text.PlainText
            color: "#448AFF"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            TapHandler { onTapped: sheet.closeRequested() }
        }
    }

    // The remaining height in 5 parts preview against 6 parts options.
    readonly property real bodyHeight: height - header.height - 1

    // ---- preview ----
    Item {
        id: previewArea
        y: header.height
        width: parent.width
        height: sheet.bodyHeight * 5 / 11
        Rectangle {
            id: preview
            objectName: "directionPreview"
            readonly property real aspect: 1200 / 874
            readonly property real room: Math.min(previewArea.width - 16, (previewArea.height - 16) * aspect)
            width: room
            height: room / aspect
            anchors.centerIn: parent
            radius: 16
            color: "#1B1C2E"
            border.color: Qt.rgba(1, 1, 1, 0.12)
            clip: true
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            Image {
                anchors.fill: parent
                source: sheetState.roomPicture
                sourceSize: Qt.size(Math.max(1, Math.round(width)), Math.max(1, Math.round(height)))
                smooth: true
            }
            IsometricRoomPainter {
                objectName: "directionPreviewPainter"
                anchors.fill: parent
                controller: sheetState.controller
                onlyNodeId: sheetState.nodeId
                selectedNodeId: sheetState.nodeId
            }
            DragHandler {
                target: null
                property point last
                onActiveChanged: {
                    if (active)
                        last = centroid.position
                    sheetState.setDragging(active)
                }
                onCentroidChanged: {
                    if (!active)
                        return
                    const p = centroid.position
                    sheetState.panUpdate(p.x - last.x, p.y - last.y, preview.width, preview.height)
                    last = p
                }
            }
        }
    }
    Rectangle {
        y: previewArea.y + previewArea.height
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.12)
    }

    // ---- options ----
    Rectangle {
        y: previewArea.y + previewArea.height + 1
        width: parent.width
        height: sheet.bodyHeight * 6 / 11
        color: "#1E1F2E"
        Flickable {
            anchors.fill: parent
            contentHeight: options.implicitHeight + 24
            clip: true
            Column {
                id: options
                x: 20
                y: 12
                width: parent.width - 40
                spacing: 0
                Rectangle {
                    width: parent.width
                    height: lengthRow.implicitHeight + 20
                    radius: 12
                    color: "#2B2C3F"
                    Item {
                        id: lengthRow
                        x: 14
                        y: 10
                        width: parent.width - 28
                        implicitHeight: Math.max(lengthLabel.implicitHeight, lengthValue.implicitHeight)
                        Text {
                            id: lengthLabel
                            anchors.left: parent.left
                            text: L10n.t.tr("spatial_lightstrip_length")
                            textFormat: Text.PlainText
                            color: "#9E9E9E"
                            font.pixelSize: 13
                        }
                        Text {
                            id: lengthValue
                            objectName: "directionLength"
                            anchors.right: parent.right
                            text: L10n.t.trParams("spatial_meters", { meters: sheetState.lengthText })
                            textFormat: Text.PlainText
                            color: "#448AFF"
                            font.pixelSize: 13
                            font.bold: true
                        }
                    }
                }
                Item { width: 1; height: 16 }
                SectionTitle { text: L10n.t.tr("spatial_pose_title") }
                Item { width: 1; height: 8 }
                Row {
                    width: parent.width
                    spacing: 12
                    OptionCard {
                        objectName: "posePlanar"
                        label: L10n.t.tr("spatial_pose_planar")
                        selected: sheetState.planar
                        onTapped: sheetState.choosePose(false)
                    }
                    OptionCard {
                        objectName: "poseUpright"
                        label: L10n.t.tr("spatial_pose_upright")
                        selected: !sheetState.planar
                        onTapped: sheetState.choosePose(true)
                    }
                }
                Item { width: 1; height: 16 }
                SectionTitle { text: L10n.t.tr("spatial_heading_title") }
                Item { width: 1; height: 8 }
                Row {
                    width: parent.width
                    spacing: 12
                    OptionCard {
                        objectName: "headingX"
                        label: L10n.t.tr("spatial_heading_x")
                        selected: sheetState.xAxis
                        onTapped: sheetState.chooseHeading(false)
                    }
                    OptionCard {
                        objectName: "headingY"
                        label: L10n.t.tr("spatial_heading_y")
                        selected: !sheetState.xAxis
                        onTapped: sheetState.chooseHeading(true)
                    }
                }
                Item { width: 1; height: 16 }
                SectionTitle { text: L10n.t.tr("spatial_cable_title") }
                Item { width: 1; height: 8 }
                Row {
                    width: parent.width
                    spacing: 12
                    OptionCard {
                        objectName: "cableNear"
                        label: L10n.t.tr("spatial_cable_near")
                        selected: sheetState.cableNear
                        gradientPreview: ["#00E5FF", "#FFFFFF"]
                        cableOnLeft: true
                        onTapped: sheetState.chooseCable(true)
                    }
                    OptionCard {
                        objectName: "cableFar"
                        label: L10n.t.tr("spatial_cable_far")
                        selected: !sheetState.cableNear
                        gradientPreview: ["#FFFFFF", "#00E5FF"]
                        cableOnLeft: false
                        onTapped: sheetState.chooseCable(false)
                    }
                }
                Item { width: 1; height: 16 }
            }
        }
    }

    component SectionTitle: Text {
        width: options.width
        textFormat: Text.PlainText
        color: "#9E9E9E"
        font.pixelSize: 13
        font.bold: true
    }

    component OptionCard: Rectangle {
        id: card
        property string label
        property bool selected
        property var gradientPreview: []
        property bool cableOnLeft: true
        signal tapped()
        width: (options.width - 12) / 2
        height: cardColumn.implicitHeight + 24
        radius: 12
        color: selected ? Qt.rgba(0x21 / 255, 0x96 / 255, 0xF3 / 255, 0.18) : "#2B2C3F"
        border.color: selected ? "#2196F3" : Qt.rgba(1, 1, 1, 0.12)
        border.width: selected ? 2 : 1
        Behavior on color { ColorAnimation { duration: 200 } }
        Column {
            id: cardColumn
            anchors.centerIn: parent
            width: parent.width - 20
            spacing: 8
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: card.label
                textFormat: Text.PlainText
                color: card.selected ? "#2196F3" : "white"
                font.pixelSize: 13
                font.bold: card.selected
            }
            Row {
                visible: card.gradientPreview.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                // Mirroring would move the cable dot to the other end.
                LayoutMirroring.enabled: false
                Rectangle { visible: card.cableOnLeft; width: 5; height: 5; radius: 2.5; color: "#00E5FF"; anchors.verticalCenter: parent.verticalCenter }
                GradientFill {
                    width: 48
                    height: 6
                    cornerRadius: 3
                    begin: Qt.point(-1, 0)
                    end: Qt.point(1, 0)
                    colors: card.gradientPreview
                }
                Rectangle { visible: !card.cableOnLeft; width: 5; height: 5; radius: 2.5; color: "#00E5FF"; anchors.verticalCenter: parent.verticalCenter }
            }
        }
        TapHandler { onTapped: card.tapped() }
    }
}
