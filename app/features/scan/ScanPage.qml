import QtQuick
import Quorvel.Scan
import Quorvel.Widgets
import Quorvel.L10n

// The route "/scan": finds new lights and pairs each one it finds. Shows why
// it cannot search (no permission, Bluetooth off or missing), the search in
// progress, or the lights paired so far.
UnifiedBackground {
    id: page
    objectName: "scanPage"
    property var routeArguments: ({})
    readonly property alias pageState: pageState
    readonly property string view: pageState.view

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    ScanPageState {
        id: pageState
        onMessageRequested: (message, durationMs) => snackBar.show(message, durationMs)
    }

    Item {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56

        Item {
            id: back
            objectName: "scanBack"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            ScanIcon {
                anchors.centerIn: parent
                name: "arrow_back"
                color: appTheme.iconColor
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (appNavigator.canPop) appNavigator.pop()
            }
        }

        Text {
            objectName: "scanTitle"
            anchors.centerIn: parent
            width: parent.width - 2 * back.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: L10n.t.tr("scan_connect_light")
            textFormat: Text.PlainText
            color: appTheme.appBarForeground
            font.pixelSize: appTheme.appBarTitleSize
            font.weight: Font.Medium
        }
    }

    Item {
        id: body
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720)

        ScanNoticeView {
            objectName: "permissionView"
            anchors.fill: parent
            visible: page.view === "permission"
            textKey: "blePermissionRequired"
            onSettingsRequested: pageState.gotoSettingPage()
        }
        ScanNoticeView {
            objectName: "bluetoothOffView"
            anchors.fill: parent
            visible: page.view === "bluetoothOff"
            textKey: pageState.bluetoothOffTextKey
            onSettingsRequested: pageState.gotoSettingPage()
        }
        ScanSearchingView {
            objectName: "searchingView"
            anchors.fill: parent
            visible: page.view === "searching"
        }
        ScanResultsView {
            objectName: "resultsView"
            anchors.fill: parent
            visible: page.view === "results"
            pageState: pageState
        }
    }

    Rectangle {
        id: snackBar
        objectName: "scanSnackBar"
        property string message: ""
        function show(text, durationMs) {
            snackBar.message = text
            snackTimer.interval = durationMs
            snackTimer.restart()
            snackBar.visible = true
        }
        visible: false
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: snackText.implicitHeight + 28
        color: "#F44336"

        Text {
            id: snackText
            objectName: "scanSnackText"
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            wrapMode: Text.Wrap
            text: snackBar.message
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
        }
        Timer {
            id: snackTimer
            onTriggered: snackBar.visible = false
        }
    }

    // The check runs once the page is on screen.
    Timer {
        id: firstFrame
        interval: 0
        onTriggered: pageState.start()
    }
    Component.onCompleted: firstFrame.start()
    Component.onDestruction: pageState.dispose()
}
