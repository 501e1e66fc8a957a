import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Quorvel.Home
import Quorvel.Scene
import Quorvel.Widgets
import Quorvel.L10n

// The home tab: the header over all lights, the rhythm banner, the scenes,
// the rooms and the lights; edit mode with its delete bar; the add sheet and
// a new scene from a photo.
Item {
    id: page
    objectName: "homePage"
    property var routeArguments: ({})
    readonly property alias pageState: pageState
    readonly property var home: pageState.home
    readonly property var header: pageState.header
    readonly property int mode: home ? home.mode : 0
    readonly property bool editing: mode === 1
    readonly property alias addSheet: addSheet
    readonly property alias deleteBar: deleteBar
    readonly property alias content: scroller

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    HomePageState { id: pageState }
    AreaListState { id: areaList }

    Rectangle {
        anchors.fill: parent
        color: "#20232A"
    }

    AtmosphereBackground {
        objectName: "homeAtmosphere"
        anchors.fill: parent
        colors: page.header ? page.header.gradientColors.slice() : []
        intensity: 0.22
        animate: false
        animationSpeed: 8
        blurSigma: 75
        begin: Qt.point(-1, -1)
        end: Qt.point(1, 1)
        baseColor: "#20232A"
    }

    Flickable {
        id: scroller
        objectName: "homeScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        Column {
            id: column
            width: scroller.width

            Item { width: 1; height: 148 }

            // The banner grows from its top edge and fades in, and back.
            Item {
                id: bannerSlot
                objectName: pageState.rhythmBannerShown ? "rhythm_sync_banner_active" : "rhythm_sync_banner_empty"
                width: parent.width
                height: pageState.rhythmBannerShown ? banner.implicitHeight : 0
                opacity: pageState.rhythmBannerShown ? 1 : 0
                clip: true
                Behavior on height {
                    NumberAnimation {
                        duration: 320
                        easing.type: pageState.rhythmBannerShown ? Easing.OutCubic : Easing.InCubic
                    }
                }
                Behavior on opacity {
                    NumberAnimation {
                        duration: 320
                        easing.type: pageState.rhythmBannerShown ? Easing.OutCubic : Easing.InCubic
                    }
                }
                RhythmSyncBanner {
                    id: banner
                    width: parent.width
                    title: L10n.t.tr("home_rhythm_banner_title")
                    subtitle: L10n.t.tr("home_rhythm_banner_subtitle")
                    onStop: pageState.stopAllActiveRhythms()
                }
            }

            SectionHeader {
                objectName: "scenesHeader"
                title: L10n.t.tr("scene")
                actionLabel: pageState.scenes && pageState.scenes.isAllScenesSelected ? L10n.t.tr("deselectAll")
                                                                                   : L10n.t.tr("selectAll")
                onTitleTapped: pageState.twoFingerTap()
                onActionTapped: if (pageState.scenes) pageState.scenes.toggleSelectAllScenes()
                actionObjectName: "scenesSelectAll"
            }

            HomeSceneList {
                id: sceneList
                width: parent.width
                pageState: pageState
            }

            // Rooms: one card per room with its light count.
            Column {
                objectName: "areasSection"
                x: 16
                width: parent.width - 32
                spacing: 10
                Repeater {
                    model: areaList.areas
                    delegate: AreaHomeCard {
                        required property var modelData
                        width: parent.width
                        area: modelData
                        deviceCount: modelData.deviceCount
                    }
                }
            }

            SectionHeader {
                objectName: "lightsHeader"
                title: L10n.t.tr("home_lights_title")
                actionLabel: pageState.editGrid && pageState.editGrid.isAllSelected ? L10n.t.tr("deselectAll")
                                                                                 : L10n.t.tr("selectAll")
                onActionTapped: if (pageState.editGrid) pageState.editGrid.toggleSelectAll()
                actionObjectName: "lightsSelectAll"
            }

            // Every light stays offline while an authentication constant in
            // protocol.ini is unusable: where and what to mend, above them.
            Text {
                objectName: "authSettingNotice"
                visible: text !== ""
                x: 16
                width: parent.width - 32
                bottomPadding: 8
                wrapMode: Text.Wrap
                text: pageState.authSettingNotice
                textFormat: Text.PlainText
                color: "#FFC107"
                font.pixelSize: 14
            }

            Item {
                id: gridSection
                objectName: "lightsSection"
                width: parent.width
                height: 178
                Text {
                    objectName: "lightAddTips"
                    visible: pageState.deviceCount === 0
                    anchors.centerIn: parent
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.t.tr("home_LightAddTips")
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 16
                }
                EditableDeviceGrid {
                    objectName: "homeEditGrid"
                    anchors.fill: parent
                    visible: pageState.deviceCount > 0 && page.editing
                    controller: pageState.editGrid
                    devices: visible && pageState.grid ? pageState.grid.devices : []
                }
                PairedDeviceGrid {
                    objectName: "homeDeviceGrid"
                    anchors.fill: parent
                    visible: pageState.deviceCount > 0 && !page.editing
                    controller: visible ? pageState.grid : null
                    animated: true
                    tileWidth: 112
                    tapAction: function(device) { pageState.openColorPicker(device) }
                }
            }

            // Room for the delete bar and the tab bar.
            Item { width: 1; height: 96 }
        }
    }

    SceneGlobalSettingView {
        id: globalHeader
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        controller: page.header
        onAdd: addSheet.open()
        onEdit: if (page.home) page.home.setEditMode(true)
    }

    // The delete bar: while editing with something selected.
    Rectangle {
        id: deleteBar
        objectName: "homeDeleteBar"
        readonly property bool shown: pageState.deleteBarShown
        // 0 hidden below the page, 1 in place. Only this slides: the page's
        // height (0 before its first layout) moves the bar at once.
        property real reveal: shown ? 1 : 0
        x: 16
        width: parent.width - 32
        height: 60
        radius: 18
        color: "#1A1B1F"
        y: parent.height + 8 - reveal * (height + 16)
        visible: y < parent.height
        Behavior on reveal {
            NumberAnimation { duration: 220; easing.type: deleteBar.shown ? Easing.OutCubic : Easing.InCubic }
        }
        Row {
            anchors.centerIn: parent
            spacing: 8
            HomeIcon { anchors.verticalCenter: parent.verticalCenter; width: 24; height: 24; name: "delete" }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.t.tr("delete")
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
            }
        }
        MouseArea {
            objectName: "homeDeleteTap"
            anchors.fill: parent
            enabled: deleteBar.shown
            onClicked: if (page.home) page.home.deleteSelected()
        }
    }

    HomeAddSheet {
        id: addSheet
        onAlbumChosen: if (page.home) page.home.pickImage()
        onAddLightChosen: pageState.openScan()
    }

    PictureFileDialog {
        id: photoPicker
        objectName: "homePhotoPicker"
        chooserObjectName: "homePictureChooser"
        pageWindow: page.Window.window
        title: L10n.t.tr("addSceneFromAlbum")
        fileMode: FileDialog.OpenFile
        onAccepted: if (page.home) page.home.imagePicked(photoPicker.selectedFile)
    }

    Loader {
        id: colorDialog
        objectName: "homeColorDialog"
        anchors.fill: parent
        active: false
        sourceComponent: CreateSceneDialog {
            photoSource: page.home && page.home.pendingImageFile !== "" ? "file://" + page.home.pendingImageFile : ""
            colors: page.home ? page.home.pendingColors : []
            colorTemperature: page.home ? page.home.pendingKelvin : 4000
            closesOnOutsideTap: true
            onConfirmed: page.home.confirmColorSelection()
            onCloseRequested: page.home.cancelColorSelection()
        }
    }

    HomeSceneDialogs {
        anchors.fill: parent
        scenes: pageState.scenes
    }

    Connections {
        target: page.home
        function onImagePickRequested() {
            const missing = photoPicker.openIfUsable()
            if (missing !== "")
                page.home.imagePickFailed(missing)
        }
        function onColorSelectionRequested() { colorDialog.active = true }
        function onColorSelectionClosed() { colorDialog.active = false }
    }

    // The first frame on screen starts Bluetooth and the header's refresh.
    Connections {
        id: firstFrame
        target: page.Window.window
        enabled: target !== null
        function onFrameSwapped() {
            firstFrame.enabled = false
            pageState.firstFrameDrawn()
        }
    }

    component SectionHeader: Item {
        id: sectionHeader
        property string title: ""
        property string actionLabel: ""
        property string actionObjectName: ""
        signal titleTapped()
        signal actionTapped()
        width: parent ? parent.width : 0
        height: 52
        Text {
            id: titleText
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: sectionHeader.title
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 14
            font.bold: true
            font.letterSpacing: L10n.t.letterSpacing(text, 2.2)
            MouseArea {
                anchors.fill: parent
                onClicked: sectionHeader.titleTapped()
            }
        }
        // The edit-mode action fades in and out and takes no taps while hidden.
        Rectangle {
            objectName: sectionHeader.actionObjectName
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            // Grows with a longer label ("Tout désélectionner") into the room
            // beside the title; only past that does the label shrink.
            width: Math.min(actionText.implicitWidth + 28, Math.max(120, sectionHeader.width - titleText.width - 72))
            height: 36
            radius: 20
            color: "transparent"
            border.width: 1.2
            border.color: Qt.rgba(1, 1, 1, 0.3)
            opacity: page.editing ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 160 } }
            Text {
                id: actionText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 28)
                horizontalAlignment: Text.AlignHCenter
                text: sectionHeader.actionLabel
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
            }
            MouseArea {
                anchors.fill: parent
                enabled: page.editing
                onClicked: sectionHeader.actionTapped()
            }
        }
    }

    Component.onCompleted: pageState.markBuild()
}
