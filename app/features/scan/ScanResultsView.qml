import QtQuick
import Quorvel.L10n

// The lights paired while the page is open, under a header with their count.
Item {
    id: resultsView
    property var pageState

    Item {
        id: header
        width: parent.width
        height: title.implicitHeight + 8 + 16

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            y: 8
            spacing: 8
            Text {
                id: title
                objectName: "resultsTitle"
                text: L10n.t.tr("foundDevices")
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 18
            }
            Text {
                objectName: "resultCount"
                anchors.baseline: title.baseline
                text: L10n.t.number(resultsView.pageState ? resultsView.pageState.results.length : 0)
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 16
            }
        }
        ScanProgressRing {
            objectName: "resultsScanning"
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 8 + (title.implicitHeight - height) / 2
            width: 16
            height: 16
            strokeWidth: 2
            visible: resultsView.pageState ? resultsView.pageState.isScanning : false
        }
    }

    ListView {
        id: list
        objectName: "resultsList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        clip: true
        spacing: 12
        model: resultsView.pageState ? resultsView.pageState.results : []
        delegate: ScanResultCard {
            required property var modelData
            width: list.width
            height: implicitHeight
            device: modelData
            pageState: resultsView.pageState
        }
    }
}
