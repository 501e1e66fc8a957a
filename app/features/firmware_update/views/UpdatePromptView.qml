import QtQuick
import QtQuick.Controls
import Quorvel.FirmwareUpdate
import Quorvel.Widgets
import Quorvel.L10n

// One light's pending firmware update: what it is, the start button, then
// the update's course to its end. Without a back button once started.
// Arguments: "deviceId"; optional "update" (an update other than the light's
// own offer) and "onUpdateCompleted" (a function).
Item {
    id: page
    objectName: "updatePromptView"
    property var routeArguments: ({})
    readonly property alias promptState: promptState
    readonly property var completion: routeArguments.onUpdateCompleted

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    UnifiedBackground { anchors.fill: parent }

    UpdatePromptState {
        id: promptState
        deviceId: page.routeArguments.deviceId !== undefined ? page.routeArguments.deviceId : ""
        update: page.routeArguments.update
        hasCompletionHandler: typeof page.completion === "function"
        onUpdateCompleted: if (typeof page.completion === "function") page.completion()
    }

    Item {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56

        Item {
            id: back
            objectName: "updateBack"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            visible: !promptState.updating
            Text {
                anchors.centerIn: parent
                text: L10n.rightToLeft ? "\u2192" : "\u2190"
                color: appTheme.iconColor
                font.pixelSize: 24
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (appNavigator.canPop) appNavigator.pop()
            }
        }

        Text {
            objectName: "updateTitle"
            anchors.centerIn: parent
            width: parent.width - 96
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: L10n.t.tr("firmware_update")
            textFormat: Text.PlainText
            color: appTheme.appBarForeground
            font.pixelSize: appTheme.appBarTitleSize
            font.weight: Font.Medium
        }
    }

    Flickable {
        id: scroller
        objectName: "updateScroller"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(height, body.implicitHeight + 32)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 16

            Rectangle {
                objectName: "updateCard"
                width: parent.width
                height: card.implicitHeight + 32
                radius: 16
                color: "#1E2026"

                Column {
                    id: card
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12

                    Row {
                        width: parent.width
                        spacing: 12
                        Rectangle {
                            width: 60
                            height: 60
                            radius: 30
                            color: "#2A2D35"
                            ScanDeviceIcon {
                                anchors.centerIn: parent
                                width: 45
                                height: 45
                                image: promptState.device ? promptState.device.iconImage : undefined
                                tinted: false
                                useFallback: true
                                color: "white"
                            }
                        }
                        Column {
                            width: parent.width - 72
                            spacing: 4
                            Text {
                                objectName: "updateVersion"
                                // A Column places only downwards: the start edge comes from the anchor.
                                anchors.left: parent.left
                                text: promptState.versionText
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 16
                                font.weight: Font.Medium
                            }
                            Text {
                                anchors.left: parent.left
                                text: "quorvel Inc."
                                textFormat: Text.PlainText
                                color: "#9AA0A6"
                                font.pixelSize: 13
                            }
                            FirmwareProgressBar {
                                objectName: "updateProgress"
                                width: parent.width
                                visible: promptState.showProgress
                                value: promptState.progress
                            }
                            Text {
                                objectName: "updateStatus"
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: promptState.statusText
                                textFormat: Text.PlainText
                                color: "#9AA0A6"
                                font.pixelSize: 13
                            }
                        }
                    }

                    Text {
                        objectName: "updateRemarks"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: promptState.remarks
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 14
                    }
                    Text {
                        objectName: "updateTransportNote"
                        width: parent.width
                        wrapMode: Text.Wrap
                        visible: promptState.showTransportNote
                        text: L10n.t.tr("firmware_update_transport")
                        textFormat: Text.PlainText
                        color: "#FF5252"
                        font.pixelSize: 13
                    }
                    Text {
                        objectName: "updateBeforeNote"
                        width: parent.width
                        wrapMode: Text.Wrap
                        visible: !promptState.started
                        text: L10n.t.tr("firmware_update_updating")
                        textFormat: Text.PlainText
                        color: "#9AA0A6"
                        font.pixelSize: 13
                    }
                    Text {
                        objectName: "updateValidatingNote"
                        width: parent.width
                        wrapMode: Text.Wrap
                        visible: promptState.showValidatingNote
                        text: L10n.t.tr("firmware_update_validating")
                        textFormat: Text.PlainText
                        color: "#9AA0A6"
                        font.pixelSize: 13
                    }
                    Text {
                        objectName: "updateError"
                        width: parent.width
                        wrapMode: Text.Wrap
                        visible: promptState.errorText !== ""
                        text: promptState.errorText
                        textFormat: Text.PlainText
                        color: "#FF5252"
                        font.pixelSize: 13
                    }
                    FirmwareActionButton {
                        objectName: "updateDone"
                        width: parent.width
                        secondary: true
                        visible: promptState.showDone
                        text: L10n.t.tr("done")
                        onClicked: if (promptState.dismiss() && appNavigator.canPop) appNavigator.pop()
                    }
                }
            }

            FirmwareActionButton {
                objectName: "updateStart"
                width: parent.width
                visible: !promptState.started
                enabled: promptState.hasUpdate
                text: L10n.t.tr("firmware_update_start")
                onClicked: promptState.start()
            }
        }
    }
}
