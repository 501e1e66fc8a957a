import QtQuick
import QtQuick.Controls
import Quorvel.Program
import Quorvel.L10n
import Quorvel.Widgets

// "/program/editor": a new wake or sleep program on a light, or one to change,
// switch or delete. Nothing reaches the light until the bottom button.
Item {
    id: page
    objectName: "programEditorPage"
    property var routeArguments: ({})
    readonly property var controller: controllers.editor
    readonly property alias timeSheet: timeSheet
    readonly property alias durationSheet: durationSheet
    readonly property alias styleSheet: styleSheet
    readonly property alias deleteDialog: deleteDialog

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    ProgramControllers { id: controllers }

    UnifiedBackground { anchors.fill: parent }

    ProgramTitleBar {
        id: titleBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: page.controller ? L10n.t.tr(page.controller.titleKey) : ""

        Item {
            objectName: "programDeleteButton"
            visible: page.controller ? page.controller.isEditing : false
            enabled: page.controller ? !page.controller.isSaving : false
            opacity: enabled ? 1 : 0.4
            width: 40
            height: 40
            ProgramIcon {
                anchors.centerIn: parent
                name: "delete"
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: deleteDialog.open()
            }
        }
    }

    Flickable {
        id: scroller
        anchors.top: titleBar.bottom
        anchors.bottom: bottomBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        contentHeight: blocks.implicitHeight + 12 + 20
        clip: true

        Column {
            id: blocks
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 18

            // The hero card: the kind's picture, its title, the time and the light.
            Item {
                objectName: "programHeroCard"
                width: parent.width
                height: 200
                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    clip: true
                    color: "#2A2D36"
                    Image {
                        anchors.fill: parent
                        source: page.controller ? "qrc:/" + page.controller.kindImage : ""
                        fillMode: Image.PreserveAspectCrop
                    }
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.05) }
                            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.72) }
                        }
                    }
                }
                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 20
                    spacing: 2
                    // Each as wide as the card and aligned by a set side, so
                    // that all three start on the reading side, Latin or not.
                    Text {
                        objectName: "programHeroTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: page.controller ? L10n.t.tr(page.controller.titleKey) : ""
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "programHeroTime"
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: page.controller ? L10n.t.time(page.controller.hour, page.controller.minute) : ""
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 44
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "programHeroDevice"
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        text: page.controller ? page.controller.deviceName : ""
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.75)
                        font.pixelSize: 14
                    }
                }
            }

            Rectangle {
                objectName: "programSectionCard"
                width: parent.width
                height: rows.implicitHeight
                radius: 18
                color: Qt.rgba(1, 1, 1, 0.08)
                border.color: Qt.rgba(1, 1, 1, 0.10)

                Column {
                    id: rows
                    width: parent.width

                    ProgramValueTile {
                        objectName: "programStartsTile"
                        label: L10n.t.tr("programStarts")
                        value: page.controller ? L10n.t.time(page.controller.hour, page.controller.minute) : ""
                        onTapped: timeSheet.openAt(page.controller.hour, page.controller.minute)
                    }
                    Rectangle { x: 16; width: parent.width - 32; height: 0.5; color: Qt.rgba(1, 1, 1, 0.14) }
                    ProgramValueTile {
                        objectName: "programDurationTile"
                        label: L10n.t.tr("programDuration")
                        value: page.controller ? L10n.t.tr(page.controller.fadeKey) : ""
                        onTapped: durationSheet.openAt(page.controller.fadeTime)
                    }
                    Rectangle { x: 16; width: parent.width - 32; height: 0.5; color: Qt.rgba(1, 1, 1, 0.14) }
                    ProgramValueTile {
                        objectName: "programStyleTile"
                        label: L10n.t.tr("programStyle")
                        value: page.controller ? L10n.t.tr(page.controller.styleKey) : ""
                        preview: page.controller ? page.controller.styleImage : ""
                        onTapped: styleSheet.open()
                    }
                    Rectangle { x: 16; width: parent.width - 32; height: 0.5; color: Qt.rgba(1, 1, 1, 0.14) }
                    Item {
                        objectName: "programEnabledTile"
                        width: parent.width
                        height: Math.max(56, enabledTexts.implicitHeight + 24)
                        Column {
                            id: enabledTexts
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.right: enabledSwitch.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                width: parent.width
                                text: L10n.t.tr("programEnabled")
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 16
                                font.weight: Font.Bold
                            }
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: L10n.t.tr("programEnabledHint")
                                textFormat: Text.PlainText
                                color: Qt.rgba(1, 1, 1, 0.6)
                                font.pixelSize: 13
                            }
                        }
                        Switch {
                            id: enabledSwitch
                            objectName: "programEnabledSwitch"
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            checked: page.controller ? page.controller.enabled : false
                            onToggled: page.controller.enabled = checked
                        }
                    }
                }
            }
        }
    }

    Item {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 54 + 8 + 16

        Rectangle {
            id: saveButton
            objectName: "programSaveButton"
            readonly property bool active: page.controller ? !page.controller.isSaving : false
            x: 16
            y: 8
            width: parent.width - 32
            height: 54
            radius: 27
            color: active ? "#007AFF" : "#3A4A66"
            Text {
                objectName: "programSaveLabel"
                anchors.centerIn: parent
                text: page.controller ? L10n.t.tr(page.controller.isEditing ? "done" : "programSaveProgram") : ""
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, saveButton.active ? 1 : 0.6)
                font.pixelSize: 17
                font.weight: Font.Bold
            }
            MouseArea {
                anchors.fill: parent
                enabled: saveButton.active
                onClicked: page.controller.requestSave()
            }
        }
    }

    // ---- the time sheet: wheels that count hours as the shown time does
    // (1..12 with a day half, or 0..23), kept to themselves until "done" ----
    ProgramBottomSheet {
        id: timeSheet
        objectName: "programTimeSheet"
        sheetHeight: 320
        readonly property bool twelveHour: L10n.t.twelveHour()
        // The day half stands where the shown time puts it: before the hour
        // in reading order, which right to left is on the right ("5:00 م"
        // reads hour and minute from the right, then the day half at its
        // left). The digits of hour and minute keep their order either way.
        readonly property var halves: twelveHour ? (L10n.t.dayHalfFirst() !== L10n.rightToLeft ? halfLeft : halfRight)
                                                 : null
        function openAt(hour, minute) {
            hours.currentIndex = twelveHour ? hour % 12 : hour
            if (halves)
                halves.currentIndex = hour >= 12 ? 1 : 0
            minutes.currentIndex = minute
            open()
        }
        function chosenHour() {
            return twelveHour ? hours.currentIndex + (halves.currentIndex === 1 ? 12 : 0) : hours.currentIndex
        }

        Column {
            width: parent.width
            ProgramPickerHeader {
                title: L10n.t.tr("programTime")
                onDone: {
                    page.controller.updateTime(timeSheet.chosenHour(), minutes.currentIndex)
                    timeSheet.close()
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                // The wheels stand as the shown time is drawn, in every
                // language: placed here from left to right.
                LayoutMirroring.enabled: false
                spacing: 24
                PickerWheel {
                    id: halfLeft
                    objectName: "programDayHalfWheel"
                    visible: timeSheet.halves === halfLeft
                    model: [L10n.t.amText(), L10n.t.pmText()]
                    visibleItemCount: 5
                    height: 240
                    width: 80
                    delegate: halfText
                }
                PickerWheel {
                    id: hours
                    objectName: "programHourWheel"
                    model: timeSheet.twelveHour ? 12 : 24
                    visibleItemCount: 5
                    height: 240
                    width: 80
                    delegate: Text {
                        required property int index
                        text: L10n.t.padded(timeSheet.twelveHour && index === 0 ? 12 : index,
                                            L10n.t.paddedHour() ? 2 : 1)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: "white"
                        opacity: 1.0 - Math.abs(Tumbler.displacement) / 3
                        font.pixelSize: 26
                        font.weight: Font.Medium
                    }
                }
                PickerWheel {
                    id: minutes
                    objectName: "programMinuteWheel"
                    model: 60
                    visibleItemCount: 5
                    height: 240
                    width: 80
                    delegate: Text {
                        required property int index
                        text: L10n.t.padded(index, 2)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: "white"
                        opacity: 1.0 - Math.abs(Tumbler.displacement) / 3
                        font.pixelSize: 26
                        font.weight: Font.Medium
                    }
                }
                PickerWheel {
                    id: halfRight
                    objectName: "programDayHalfWheel"
                    visible: timeSheet.halves === halfRight
                    model: [L10n.t.amText(), L10n.t.pmText()]
                    visibleItemCount: 5
                    height: 240
                    width: 80
                    delegate: halfText
                }
            }
        }
    }

    Component {
        id: halfText
        Text {
            required property var modelData
            text: modelData
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 14
            color: "white"
            opacity: 1.0 - Math.abs(Tumbler.displacement) / 3
            font.pixelSize: 22
            font.weight: Font.Medium
        }
    }

    // ---- the duration sheet ----
    ProgramBottomSheet {
        id: durationSheet
        objectName: "programDurationSheet"
        sheetHeight: 300
        function openAt(fadeTime) {
            const options = page.controller.fadeOptions
            let index = 0
            for (let i = 0; i < options.length; ++i) {
                if (options[i].fadeTime === fadeTime)
                    index = i
            }
            fades.currentIndex = index
            open()
        }

        Column {
            width: parent.width
            ProgramPickerHeader {
                title: L10n.t.tr("programDuration")
                onDone: {
                    page.controller.updateFadeTime(page.controller.fadeOptions[fades.currentIndex].fadeTime)
                    durationSheet.close()
                }
            }
            PickerWheel {
                id: fades
                objectName: "programFadeWheel"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 200
                height: 52 * 3
                visibleItemCount: 3
                model: page.controller ? page.controller.fadeOptions : []
                delegate: Text {
                    required property var modelData
                    text: L10n.t.tr(modelData.key)
                    height: 52
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "white"
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / 2
                    font.pixelSize: 22
                    font.weight: Font.Medium
                }
            }
        }
    }

    // ---- the style sheet ----
    ProgramBottomSheet {
        id: styleSheet
        objectName: "programStyleSheet"
        sheetHeight: styleColumn.implicitHeight + 40

        Column {
            id: styleColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: page.controller ? L10n.t.tr(page.controller.styleQuestionKey) : ""
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: L10n.t.tr("programStyleHint")
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 14
            }
            Repeater {
                model: page.controller ? page.controller.styleOptions : []
                delegate: Rectangle {
                    id: option
                    required property var modelData
                    readonly property bool selected: page.controller && page.controller.style === modelData.style
                    objectName: "programStyleOption:" + modelData.style
                    width: styleColumn.width
                    height: 72
                    radius: 16
                    color: selected ? Qt.rgba(0.04, 0.52, 1, 0.22) : Qt.rgba(1, 1, 1, 0.06)
                    border.color: selected ? "#0A84FF" : "transparent"
                    Rectangle {
                        id: stylePreview
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 48
                        height: 48
                        radius: 10
                        clip: true
                        color: "transparent"
                        Image {
                            anchors.fill: parent
                            source: "qrc:/" + option.modelData.image
                            fillMode: Image.PreserveAspectCrop
                        }
                    }
                    Text {
                        anchors.left: stylePreview.right
                        anchors.leftMargin: 14
                        anchors.right: check.left
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: L10n.t.tr(option.modelData.key)
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                    ProgramIcon {
                        id: check
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        visible: option.selected
                        name: "check"
                        color: "#0A84FF"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            page.controller.updateStyle(option.modelData.style)
                            styleSheet.close()
                        }
                    }
                }
            }
        }
    }

    // ---- the delete confirmation ----
    Item {
        id: deleteDialog
        objectName: "programDeleteDialog"
        property bool opened: false
        function open() { opened = true }
        function closeByEscape() { deleteDialog.finish(false) }
        function finish(confirmed) {
            opened = false
            if (confirmed)
                page.controller.requestDelete()
        }
        anchors.fill: parent
        visible: opened
        z: 20

        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: 0.5
            MouseArea { anchors.fill: parent; onClicked: deleteDialog.finish(false) }
        }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 320)
            height: dialogColumn.implicitHeight + 40
            radius: 16
            color: "#2A2C33"
            MouseArea { anchors.fill: parent }
            Column {
                id: dialogColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 12
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: L10n.t.tr("programDeleteConfirmTitle")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 18
                    font.weight: Font.Bold
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: L10n.t.tr("programDeleteConfirmMessage")
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.75)
                    font.pixelSize: 14
                }
                Row {
                    anchors.right: parent.right
                    spacing: 24
                    Text {
                        objectName: "programDeleteCancel"
                        text: L10n.t.tr("cancel")
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.8)
                        font.pixelSize: 16
                        MouseArea { anchors.fill: parent; anchors.margins: -10; onClicked: deleteDialog.finish(false) }
                    }
                    Text {
                        objectName: "programDeleteConfirm"
                        text: L10n.t.tr("delete")
                        textFormat: Text.PlainText
                        color: "#FF453A"
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        MouseArea { anchors.fill: parent; anchors.margins: -10; onClicked: deleteDialog.finish(true) }
                    }
                }
            }
        }
    }
}
