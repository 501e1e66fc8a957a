import QtQuick
import QtQuick.Shapes
import Quorvel.L10n
import Quorvel.Shell

// A page that shows an HTML text under a title bar with a back button.
Rectangle {
    id: page
    objectName: "webViewPage"
    property string title: ""
    property string htmlContent: ""
    readonly property alias controller: controller

    color: appTheme.scaffoldBackground

    WebViewController {
        id: controller
    }

    Item {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56

        Item {
            id: back
            objectName: "webViewBack"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            Shape {
                objectName: "webViewBackGlyph"
                anchors.centerIn: parent
                width: 24
                height: 24
                // The chevron points the way back: to the right, right to left.
                transform: Scale { origin.x: 12; xScale: L10n.rightToLeft ? -1 : 1 }
                ShapePath {
                    fillColor: appTheme.iconColor
                    strokeColor: "transparent"
                    PathSvg { path: "M11.67 3.87L9.9 2.1 0 12l9.9 9.9 1.77-1.77L3.54 12z" }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (appNavigator.canPop) appNavigator.pop()
            }
        }

        TwoLineText {
            objectName: "webViewTitle"
            anchors.centerIn: parent
            width: parent.width - 2 * back.width
            height: parent.height - 4
            minimumPixelSize: 14
            lineHeight: 0.95
            text: page.title
            color: appTheme.appBarForeground
            font.pixelSize: appTheme.appBarTitleSize
            font.weight: Font.Medium
        }
    }

    Flickable {
        id: scroller
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight

        Text {
            id: body
            objectName: "webViewBody"
            width: scroller.width
            text: controller.document
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            color: appTheme.textPrimary
            linkColor: "#8AB4F8"
            font.pixelSize: 14
            onLinkActivated: link => {
                if (/^(https?|mailto):/i.test(link))
                    Qt.openUrlExternally(link)
            }
        }
    }

    Rectangle {
        objectName: "webViewProgress"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        width: parent.width * controller.progress / 100.0
        height: 2
        color: appTheme.textPrimary
        visible: controller.showProgress
    }

    function reload() { controller.loadHtml(page.htmlContent) }
    onHtmlContentChanged: reload()
    Component.onCompleted: reload()
}
