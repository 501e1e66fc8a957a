import QtQuick
import Quorvel.ColorWheel
import Quorvel.L10n
import Quorvel.Rhythm

// Composes a music palette of up to five colours: tap the wheel for a new
// numbered pin, drag a pin to change its colour. Save hands the palette to
// the page; the handle closes without saving.
Item {
    id: sheet
    objectName: "musicPaletteEditorSheet"
    property var palettes: []
    property string paletteId: ""
    signal saveRequested(var editor)
    signal deleteRequested(string paletteId)
    signal dismissed()

    MusicPaletteEditorState { id: editor }
    Component.onCompleted: editor.openById(palettes, paletteId)

    MouseArea { anchors.fill: parent; onClicked: sheet.dismissed() }
    // Escape closes without saving, as the handle does.
    function closeByEscape() { sheet.dismissed() }

    Rectangle {
        id: panel
        objectName: "musicPaletteEditorPanel"
        anchors.bottom: parent.bottom
        width: parent.width
        height: body.implicitHeight
        color: "#16181F"
        radius: 24
        MouseArea { anchors.fill: parent }

        Column {
            id: body
            x: 20
            width: parent.width - 40
            topPadding: 12
            bottomPadding: 20
            Item {
                width: parent.width
                height: 16
                Rectangle {
                    objectName: "musicPaletteEditorHandle"
                    anchors.centerIn: parent
                    width: 38
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.25)
                }
                MouseArea { anchors.fill: parent; onClicked: sheet.dismissed() }
            }
            Item { width: 1; height: 10 }
            Rectangle {
                objectName: "musicPaletteEditorPreview"
                width: parent.width
                height: 48
                radius: 16
                border.color: Qt.rgba(1, 1, 1, 0.15)
                color: editor.colors.length === 0 ? Qt.rgba(1, 1, 1, 0.05) : editor.colors[0]
                clip: true
                Canvas {
                    id: previewCanvas
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: editor.colors.length > 1
                    property var colors: editor.colors
                    onColorsChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        if (colors.length < 2)
                            return
                        const g = ctx.createLinearGradient(0, 0, width, 0)
                        for (let i = 0; i < colors.length; ++i)
                            g.addColorStop(i / (colors.length - 1), colors[i])
                        ctx.fillStyle = g
                        ctx.beginPath()
                        ctx.roundedRect(0, 0, width, height, 15, 15)
                        ctx.fill()
                    }
                }
                Text {
                    visible: editor.colors.length === 0
                    anchors.centerIn: parent
                    // Within the bar, on two lines where one is too short.
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    lineHeight: 0.95
                    text: L10n.t.tr("rhythmPaletteEditorHint")
                    color: Qt.rgba(1, 1, 1, 0.38)
                    font.pixelSize: 13
                }
            }
            Item { width: 1; height: 20 }
            Item {
                id: wheelArea
                objectName: "musicPaletteEditorWheel"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 310
                height: 340
                HueVectorColorWheel {
                    id: colorWheel
                    y: 37.32
                    width: 310
                    height: 310
                    size: 310
                }
                MouseArea {
                    x: colorWheel.x
                    y: colorWheel.y
                    width: 310
                    height: 310
                    onClicked: (mouse) => {
                        const dx = mouse.x - 155, dy = mouse.y - 155
                        if (dx * dx + dy * dy > 155 * 155)
                            return
                        const p = editor.normalizedPoint(mouse.x, mouse.y, 310, 310)
                        editor.tapWheel(p.x, p.y)
                    }
                }
                // Counted, not the list itself: a moved pin must keep its
                // delegate, or the drag would lose the pointer after one step.
                Repeater {
                    model: editor.positions.length
                    delegate: TeardropShape {
                        required property int index
                        readonly property point at: editor.positions[index] || Qt.point(0, 0)
                        objectName: "paletteEditorPin" + index
                        width: 40
                        height: 57.32
                        x: 155 * (at.x + 1) - 20
                        y: 155 * at.y + 192.32 - 57.32
                        color: editor.colors[index] || "white"
                        selected: editor.selectedPin === index
                        label: String(index + 1)
                        MouseArea {
                            anchors.fill: parent
                            onPressed: editor.selectPin(index)
                            onPositionChanged: (mouse) => {
                                const at = mapToItem(colorWheel, mouse.x, mouse.y)
                                const p = editor.normalizedPoint(at.x, at.y, 310, 310)
                                editor.dragPin(index, p.x, p.y)
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 24 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16
                Rectangle {
                    objectName: "musicPaletteEditorDelete"
                    visible: editor.isEditingExisting
                    width: 130
                    height: 46
                    radius: 23
                    color: "#FF3B30"
                    Text { anchors.centerIn: parent; text: L10n.t.tr("rhythmDelete"); color: "white"; font.pixelSize: 15; font.bold: true }
                    MouseArea { anchors.fill: parent; onClicked: sheet.deleteRequested(sheet.paletteId) }
                }
                Rectangle {
                    objectName: "musicPaletteEditorSave"
                    width: 130
                    height: 46
                    radius: 23
                    color: editor.canSave ? "#20C997" : Qt.rgba(1, 1, 1, 0.24)
                    Text { anchors.centerIn: parent; text: L10n.t.tr("rhythmSave"); color: "white"; font.pixelSize: 15; font.bold: true }
                    MouseArea { anchors.fill: parent; enabled: editor.canSave; onClicked: sheet.saveRequested(editor) }
                }
            }
        }
    }
}
