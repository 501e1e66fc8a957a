import QtQuick
import QtQuick.Controls
import Quorvel.ScenePod
import Quorvel.Widgets
import Quorvel.L10n

// The route "/scene-pod": the built-in scenes in six groups of cards. A tap
// opens the gallery, which previews the scene shown on every controllable
// light; closing returns the lights, confirming adds the scene to the home
// list and goes back to the main page.
Rectangle {
    id: page
    objectName: "scenePodPage"
    property var routeArguments: ({})
    readonly property alias pageState: pageState
    readonly property color panelColor: Qt.rgba(18 / 255, 19 / 255, 24 / 255, 1)
    color: "black"
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    // Escape on the panel goes back as its back control does; the gallery,
    // drawn above, takes it first while it is open.
    function closeByEscape() {
        if (typeof appNavigator !== "undefined" && appNavigator.canPop)
            appNavigator.pop()
    }

    ScenePodPageState {
        id: pageState
        onGalleryRequested: (scenes, index) => gallery.open(scenes, index)
        onConfirmFinished: if (gallery.item) gallery.item.finishConfirm()
    }

    Rectangle {
        id: panel
        anchors.fill: parent
        radius: 24
        color: page.panelColor
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height / 2
            color: page.panelColor
        }
    }

    Item {
        id: header
        width: parent.width
        height: 125
        Item {
            id: back
            objectName: "scenePodBack"
            anchors.left: parent.left
            anchors.leftMargin: 8
            y: 44 + (header.height - 44 - height) / 2
            width: 48
            height: 48
            Text {
                anchors.centerIn: parent
                text: L10n.rightToLeft ? "\u203A" : "\u2039"
                color: "white"
                font.pixelSize: 34
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (typeof appNavigator !== "undefined" && appNavigator.canPop) appNavigator.pop()
            }
        }
        Text {
            objectName: "scenePodTitle"
            anchors.verticalCenter: back.verticalCenter
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 2 * (8 + back.width)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: L10n.t.tr("sceneLibrary")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    BusyIndicator {
        objectName: "scenePodLoading"
        anchors.centerIn: content
        visible: pageState.showLoading
        running: visible
    }

    ListView {
        id: content
        objectName: "scenePodSections"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !pageState.showLoading
        clip: true
        topMargin: 16
        bottomMargin: 24
        cacheBuffer: 400
        // The sections are built once "default" is there (or loading ended).
        model: pageState.showLoading ? 0 : pageState.sectionCount
        delegate: Column {
            id: section
            required property int index
            readonly property var modelData: pageState.sections.length > index ? pageState.sectionAt(index) : ({})
            readonly property var scenes: modelData.scenes
            readonly property int rows: modelData.rows
            readonly property bool empty: modelData.loaded && scenes.length === 0
            objectName: "section_" + modelData.groupId
            width: content.width
            visible: !empty
            height: empty ? 0 : implicitHeight
            Component.onCompleted: pageState.ensureGroupLoaded(modelData.groupId)

            Text {
                objectName: "sectionTitle"
                anchors.left: parent.left
                anchors.leftMargin: 20
                topPadding: 8
                bottomPadding: 8
                width: section.width - 40
                text: section.modelData.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#8E95A5"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            ListView {
                id: columns
                objectName: "sectionCards"
                width: section.width
                height: section.rows * 86 + (section.rows - 1) * 8
                orientation: ListView.Horizontal
                leftMargin: 20
                rightMargin: 20
                spacing: 8
                cacheBuffer: 420
                clip: true
                model: section.modelData.loaded ? Math.ceil(section.scenes.length / section.rows) : 3
                delegate: Column {
                    id: column
                    required property int index
                    spacing: 8
                    Repeater {
                        model: section.rows
                        Item {
                            required property int index
                            readonly property int sceneIndex: column.index * section.rows + index
                            width: 140
                            height: 86
                            Rectangle {
                                anchors.fill: parent
                                visible: !section.modelData.loaded
                                radius: 12
                                color: "#1A1B22"
                            }
                            ScenePreviewWidget {
                                objectName: "sceneCard"
                                visible: section.modelData.loaded && parent.sceneIndex < section.scenes.length
                                scene: visible ? section.scenes[parent.sceneIndex] : ({})
                                show24h: section.modelData.badge
                                backdrop: page.panelColor
                                onTapped: pageState.openPreview(section.modelData.groupId, parent.sceneIndex)
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 20 }
        }
    }

    Loader {
        id: gallery
        objectName: "galleryLoader"
        anchors.fill: parent
        z: 10
        active: false
        property var scenes: []
        property int index: 0
        function open(list, at) {
            scenes = list
            index = at
            active = true
        }
        sourceComponent: SceneGalleryPreviewDialog {
            scenes: gallery.scenes
            initialIndex: gallery.index
            confirmText: L10n.t.tr("useThisScene")
            onCloseRequested: {
                pageState.closeGallery()
                gallery.active = false
            }
            onPageChanged: (index) => pageState.previewPage(index)
            onConfirmRequested: (index) => pageState.confirm(index)
        }
    }
}
