import QtQuick
import Quorvel.Shell
import Quorvel.L10n

// The initial route: four tabs over a bottom bar. A tab's page is built the
// first time the tab is chosen and kept alive afterwards.
Item {
    id: page
    objectName: "mainTabPage"
    property var routeArguments: ({})
    readonly property alias controller: tabs
    // Tab pages are built once this page is: its build comes first.
    property bool built: false

    MainTabController {
        id: tabs
    }

    Component {
        id: emptyPage
        Item {}
    }

    Item {
        id: body
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bar.top

        Repeater {
            model: tabs.tabs.length
            delegate: Loader {
                id: slot
                required property int index
                readonly property url pageUrl: tabs.tabs[index].page
                objectName: "tabSlot" + index
                width: body.width
                height: body.height
                active: page.built && tabs.loadedIndices.indexOf(index) >= 0
                visible: tabs.currentIndex === index
                Component.onCompleted: {
                    if (pageUrl.toString() !== "")
                        slot.source = pageUrl
                    else
                        slot.sourceComponent = emptyPage
                }
            }
        }
    }

    Rectangle {
        id: bar
        objectName: "tabBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: tabs.barHidden ? 0 : 56
        visible: !tabs.barHidden
        color: Qt.rgba(0x11 / 255, 0x15 / 255, 0x1C / 255, 0.8)

        Rectangle {
            width: parent.width
            height: 0.6
            color: Qt.rgba(1, 1, 1, 0.12)
        }

        Row {
            anchors.fill: parent
            Repeater {
                model: tabs.tabs.length
                delegate: Item {
                    id: item
                    required property int index
                    readonly property bool selected: tabs.currentIndex === index
                    objectName: "tabItem" + index
                    width: bar.width / tabs.tabs.length
                    height: bar.height
                    opacity: selected ? 1.0 : 0.5
                    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.Linear } }

                    Column {
                        anchors.centerIn: parent
                        spacing: 3
                        TabIcon {
                            id: icon
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 24
                            height: 24
                            name: item.selected ? tabs.tabs[item.index].iconSelected
                                                : tabs.tabs[item.index].iconUnselected

                            // Only the settings tab carries the update dot.
                            Rectangle {
                                objectName: item.index === 3 ? "app_update_tab_dot" : ""
                                visible: item.index === 3 && appUpdateService !== null
                                         && appUpdateService.hasUnseenUpdate
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.rightMargin: -2
                                width: 7
                                height: 7
                                radius: 3.5
                                color: "#FF5252"
                            }
                        }
                        Text {
                            objectName: "tabLabel" + item.index
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: L10n.t.tr(tabs.tabs[item.index].labelKey)
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            lineHeight: 1.0
                            font.weight: item.selected ? Font.Bold : Font.Medium
                            color: Qt.rgba(1, 1, 1, item.selected ? 0.96 : 0.58)
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: tabs.tapTab(item.index)
                    }
                }
            }
        }
    }

    Component.onCompleted: {
        tabs.markBuild()
        built = true
    }
}
