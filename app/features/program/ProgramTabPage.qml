import QtQuick
import QtQuick.Controls
import Quorvel.Program
import Quorvel.L10n
import Quorvel.Widgets

// The Program tab: every light's wake and sleep programs, grouped by light.
// Pull down to query the lights again; the add button starts a new program.
Item {
    id: page
    objectName: "programTabPage"
    property var routeArguments: ({})
    readonly property var controller: controllers.tab
    readonly property var groups: controller ? controller.groups : []

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    ProgramControllers { id: controllers }

    AtmosphereBackground {
        objectName: "programAtmosphere"
        anchors.fill: parent
        intensity: 0.12
        animate: false
        animationSpeed: 8
        blurSigma: 75
        begin: Qt.point(-1, -1)
        end: Qt.point(1, 1)
        baseColor: "#20232A"
    }

    ProgramTitleBar {
        id: titleBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        showBack: false
        title: L10n.t.tr("program")

        Rectangle {
            objectName: "programAddButton"
            width: 40
            height: 40
            radius: 20
            color: Qt.rgba(1, 1, 1, 0.14)
            ProgramIcon {
                anchors.centerIn: parent
                name: "add"
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (page.controller) page.controller.create()
            }
        }
    }

    Flickable {
        id: list
        objectName: "programList"
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720)
        contentWidth: width
        contentHeight: Math.max(body.implicitHeight + 32, height + 1)
        // An empty list can be pulled too.
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        property bool pulled: false
        onContentYChanged: if (dragging && contentY < -72) pulled = true
        onDraggingChanged: {
            if (!dragging && pulled) {
                pulled = false
                if (page.controller) page.controller.refresh()
            }
        }

        BusyIndicator {
            objectName: "programRefreshIndicator"
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(4, -list.contentY - 44)
            width: 32
            height: 32
            running: page.controller ? page.controller.isRefreshing : false
            visible: running || list.contentY < -16
        }

        Item {
            id: body
            x: 16
            y: 12
            width: list.width - 32
            implicitHeight: page.groups.length === 0 ? emptyState.implicitHeight + 24 : groupColumn.implicitHeight

            ProgramEmptyState {
                id: emptyState
                objectName: "programEmptyState"
                visible: page.groups.length === 0
                width: parent.width
                y: Math.max(0, (list.height - 24 - implicitHeight) / 2)
                onCreateRequested: if (page.controller) page.controller.create()
            }

            Column {
                id: groupColumn
                visible: page.groups.length > 0
                width: parent.width
                spacing: 22

                Repeater {
                    model: page.groups
                    delegate: Column {
                        id: group
                        required property var modelData
                        objectName: "programGroup:" + modelData.id
                        width: groupColumn.width
                        spacing: 10

                        Row {
                            width: parent.width
                            spacing: 8
                            Text {
                                objectName: "programGroupName"
                                width: Math.min(implicitWidth, parent.width - status.width - 8)
                                elide: Text.ElideRight
                                text: group.modelData.name
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 17
                                font.weight: Font.Bold
                            }
                            Text {
                                id: status
                                objectName: "programGroupStatus"
                                anchors.baseline: parent.children[0].baseline
                                visible: !group.modelData.canControl
                                text: visible ? group.modelData.statusText : ""
                                textFormat: Text.PlainText
                                color: "#FF453A"
                                font.pixelSize: 13
                            }
                        }

                        Flow {
                            width: parent.width
                            spacing: 10
                            Repeater {
                                model: group.modelData.programs
                                delegate: ProgramEntryCard {
                                    required property var modelData
                                    objectName: "programCard:" + group.modelData.id + ":" + modelData.slotIndex
                                    width: (groupColumn.width - 10) / 2
                                    program: modelData
                                    canControl: group.modelData.canControl
                                    onOpened: page.controller.open(group.modelData.id, modelData.slotIndex)
                                    onToggled: (enabled) => page.controller.toggle(group.modelData.id,
                                                                                   modelData.slotIndex, enabled)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
