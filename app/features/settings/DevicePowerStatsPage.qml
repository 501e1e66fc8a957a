import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Quorvel.DeviceSettings
import Quorvel.L10n
import Quorvel.Widgets

// One light's energy use: the seven-day average and today's energy over a
// 30-day bar chart, the present power and the total, and clearing them.
Item {
    id: page
    objectName: "devicePowerStatsPage"
    property var routeArguments: ({})
    readonly property var controller: controllers.powerStats
    readonly property bool loading: controller !== null && controller.isLoading
    readonly property alias chart: chart
    readonly property alias barScroller: bars

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    DeviceSettingsControllers { id: controllers }
    PowerStatsChart {
        id: chart
        controller: page.controller
    }

    onLoadingChanged: if (!loading) scrollToToday(true)
    Component.onCompleted: scrollToToday(false)

    // After the next frame: the bar row has its width by then.
    function scrollToToday(animated) {
        Qt.callLater(function() {
            const end = Math.max(0, bars.contentWidth - bars.width)
            if (!isFinite(end))
                return
            if (animated) {
                scrollAnimation.to = end
                scrollAnimation.restart()
            } else {
                bars.contentX = end
            }
        })
    }
    NumberAnimation {
        id: scrollAnimation
        target: bars
        property: "contentX"
        duration: 300
        easing.type: Easing.OutCubic
    }

    UnifiedBackground { anchors.fill: parent }

    SettingsPageBar {
        id: appBar
        title: L10n.t.tr("powerStats")
        BusyIndicator {
            objectName: "statsLoading"
            visible: page.loading
            running: visible
            width: 24
            height: 24
        }
        Text {
            objectName: "statsRefresh"
            visible: !page.loading
            text: "\u21BB"
            color: "white"
            font.pixelSize: 22
            ToolTip.text: L10n.t.tr("refreshData")
            ToolTip.visible: refreshArea.containsMouse
            MouseArea {
                id: refreshArea
                anchors.fill: parent
                anchors.margins: -10
                hoverEnabled: true
                enabled: !page.loading
                onClicked: page.controller.refresh()
            }
        }
    }

    component Badge: Rectangle {
        id: badge
        property string text
        property color tint
        width: badgeText.implicitWidth + 12
        height: badgeText.implicitHeight + 4
        radius: 6
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.18)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: badge.text
            textFormat: Text.PlainText
            color: badge.tint
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }

    component MetricTile: Rectangle {
        id: tile
        property string glyph
        property string label
        property string value
        property string unit
        height: 96
        radius: 14
        color: "#1E2026"
        Column {
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 6
            Row {
                spacing: 6
                Text { text: tile.glyph; color: "#4DB6AC"; font.pixelSize: 14 }
                Text {
                    text: tile.label
                    textFormat: Text.PlainText
                    color: "#9AA0A6"
                    font.pixelSize: 12
                }
            }
            Row {
                spacing: 4
                Text {
                    objectName: tile.objectName + "Value"
                    text: tile.value
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 26
                    font.bold: true
                }
                Text {
                    visible: tile.value !== "--"
                    anchors.baseline: parent.children[0].baseline
                    text: tile.unit
                    textFormat: Text.PlainText
                    color: "#9AA0A6"
                    font.pixelSize: 12
                }
            }
        }
    }

    Flickable {
        id: scroller
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: body.implicitHeight + 36
        clip: true

        Column {
            id: body
            x: 16
            y: 12
            width: scroller.width - 32

            Rectangle {
                objectName: "chartCard"
                width: parent.width
                height: card.implicitHeight + 32
                radius: 16
                color: "#1E2026"

                Column {
                    id: card
                    x: 16
                    y: 16
                    width: parent.width - 32

                    Row {
                        width: parent.width
                        spacing: 16
                        Column {
                            width: (parent.width - 16) / 2
                            spacing: 4
                            Text {
                                width: parent.width
                                text: L10n.t.tr("sevenDayAvgEnergy")
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                color: "#9AA0A6"
                                font.pixelSize: 13
                            }
                            Text {
                                objectName: "averageValue"
                                width: parent.width
                                text: chart.averageText + " " + L10n.t.tr("kwh")
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 12
                                color: "white"
                                font.pixelSize: 24
                                font.bold: true
                            }
                            Badge {
                                objectName: "trendBadge"
                                visible: chart.trend !== 2
                                text: chart.trendText
                                tint: chart.trend < 0 ? "#34C759" : chart.trend > 0 ? "#FF9500" : "#9AA0A6"
                            }
                        }
                        Column {
                            width: (parent.width - 16) / 2
                            spacing: 4
                            Text {
                                width: parent.width
                                text: L10n.t.tr("todayEnergy")
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignRight
                                color: "#9AA0A6"
                                font.pixelSize: 13
                            }
                            Text {
                                objectName: "todayValue"
                                width: parent.width
                                text: chart.todayText + " " + L10n.t.tr("kwh")
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignRight
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 12
                                color: "white"
                                font.pixelSize: 24
                                font.bold: true
                            }
                        }
                    }

                    Item { width: 1; height: 16 }
                    Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.12) }
                    Item { width: 1; height: 8 }

                    Item {
                        id: chartArea
                        objectName: "chartArea"
                        width: parent.width
                        height: 210
                        // Days run left to right in every locale: today stays on the right.
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true

                        Shape {
                            id: grid
                            anchors.fill: parent
                            visible: chart.maxY > 0
                            ShapePath {
                                strokeColor: Qt.rgba(0.62, 0.63, 0.65, 0.5)
                                strokeWidth: 1
                                fillColor: "transparent"
                                strokeStyle: ShapePath.DashLine
                                dashPattern: [3, 3]
                                PathMultiline {
                                    paths: chart.ticks.map(function(tick) {
                                        return [Qt.point(0, tick.y), Qt.point(grid.width - 44, tick.y)]
                                    })
                                }
                            }
                            ShapePath {
                                strokeColor: chart.hasAverage ? "#26A69A" : "transparent"
                                strokeWidth: 1.2
                                fillColor: "transparent"
                                strokeStyle: ShapePath.DashLine
                                // In stroke widths: 4 long, 4 apart.
                                dashPattern: [4 / 1.2, 4 / 1.2]
                                PathMultiline {
                                    paths: chart.hasAverage
                                           ? [[Qt.point(0, chart.averageY), Qt.point(grid.width - 44, chart.averageY)]]
                                           : []
                                }
                            }
                        }

                        Item {
                            id: axis
                            objectName: "rightAxis"
                            anchors.right: parent.right
                            width: 44
                            height: parent.height - 26
                            Repeater {
                                model: chart.ticks
                                delegate: Text {
                                    required property var modelData
                                    objectName: "tick:" + modelData.label
                                    anchors.right: parent.right
                                    anchors.rightMargin: 2
                                    y: modelData.y - 8
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    color: "#9AA0A6"
                                    font.pixelSize: 10
                                }
                            }
                        }

                        Flickable {
                            id: bars
                            objectName: "barScroller"
                            anchors.left: parent.left
                            anchors.top: parent.top
                            anchors.bottom: parent.bottom
                            anchors.right: axis.left
                            contentWidth: barRow.width + 24
                            contentHeight: height
                            flickableDirection: Flickable.HorizontalFlick
                            boundsBehavior: Flickable.DragAndOvershootBounds
                            clip: true

                            Row {
                                id: barRow
                                x: 12
                                Repeater {
                                    model: chart
                                    delegate: Item {
                                        id: slot
                                        required property int day
                                        required property real barHeight
                                        required property int fill
                                        required property string label
                                        required property bool emphasised
                                        objectName: "slot:" + day
                                        // Today, at the end, lends its label the row's end padding:
                                        // a wide "Aujourd'hui" does not widen the row and push the
                                        // oldest day in view out of sight.
                                        readonly property bool last: day === 0
                                        width: Math.max(44, last ? dayLabel.implicitWidth - 1 - (barRow.x - 2)
                                                                 : dayLabel.implicitWidth + 6)
                                        height: 210
                                        readonly property var colors: fill === PowerStatsChart.SelectedFill ? ["#81D4FA", "#0288D1"]
                                                                    : fill === PowerStatsChart.TodayFill ? ["#4DD0E1", "#00838F"]
                                                                    : fill === PowerStatsChart.EmptyFill ? ["#5F6368", "#3C4043"]
                                                                    : ["#80CBC4", "#00796B"]

                                        Rectangle {
                                            // The selected bar's glow.
                                            visible: slot.fill === PowerStatsChart.SelectedFill
                                            anchors.horizontalCenter: bar.horizontalCenter
                                            anchors.bottom: bar.bottom
                                            width: bar.width + 10
                                            height: bar.height + 6
                                            radius: 8
                                            color: Qt.rgba(0.31, 0.76, 0.97, 0.25)
                                        }
                                        Item {
                                            id: bar
                                            objectName: "bar:" + slot.day
                                            x: (parent.width - width) / 2
                                            y: 184 - height
                                            width: 18
                                            height: slot.barHeight
                                            clip: true
                                            opacity: slot.fill === PowerStatsChart.TodayFill ? 0.55 : 1
                                            Rectangle {
                                                // Square at the foot: its lower corners sit below the clip.
                                                width: parent.width
                                                height: parent.height + 5
                                                radius: 5
                                                gradient: Gradient {
                                                    GradientStop { position: 0; color: slot.colors[0] }
                                                    GradientStop { position: 1; color: slot.colors[1] }
                                                }
                                            }
                                        }
                                        Text {
                                            id: dayLabel
                                            objectName: "barLabel:" + slot.day
                                            readonly property real centred: (slot.width - width) / 2
                                            // Where the row's view begins, in the slot: the date of a
                                            // day half scrolled out slides along to stay whole.
                                            readonly property real viewStart: bars.contentX - barRow.x - slot.x
                                            x: slot.last ? Math.min(Math.max(0, centred),
                                                                    Math.max(centred, slot.width + barRow.x - 2 - width))
                                                         : Math.min(Math.max(centred, viewStart),
                                                                    Math.max(centred, slot.width - width))
                                            y: 184
                                            height: 26
                                            verticalAlignment: Text.AlignVCenter
                                            text: slot.label
                                            textFormat: Text.PlainText
                                            font.pixelSize: 10
                                            font.bold: slot.emphasised
                                            color: slot.fill === PowerStatsChart.SelectedFill ? "#4FC3F7"
                                                   : slot.day === 0 ? "#4DD0E1" : "#9AA0A6"
                                        }
                                        MouseArea {
                                            anchors.fill: parent
                                            onClicked: page.controller.selectDay(slot.day)
                                        }
                                    }
                                }
                            }
                        }

                        Rectangle {
                            // At the axis end of the average line, over the bars: on the axis
                            // itself it would cover the tick label at the same height.
                            objectName: "averageBadge"
                            visible: chart.hasAverage
                            anchors.right: axis.left
                            y: chart.averageY - 9
                            width: averageTick.implicitWidth + 8
                            height: averageTick.implicitHeight + 3
                            radius: 4
                            color: "#26A69A"
                            Text {
                                id: averageTick
                                anchors.centerIn: parent
                                text: chart.averageLabel
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 10
                            }
                        }

                        Item {
                            // Centred between 8 from the left and 52 from the right; taps pass through.
                            x: 8
                            y: 6
                            width: parent.width - 60
                            Rectangle {
                                objectName: "dayTooltip"
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: tipColumn.implicitWidth + 16
                                height: tipColumn.implicitHeight + 10
                                radius: 8
                                color: "#2A2D34"
                                border.color: Qt.rgba(0.31, 0.76, 0.97, 0.5)
                                Column {
                                    id: tipColumn
                                    anchors.centerIn: parent
                                    Text {
                                        objectName: "tooltipDate"
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: chart.tooltipDate
                                        textFormat: Text.PlainText
                                        color: "#9AA0A6"
                                        font.pixelSize: 11
                                    }
                                    Text {
                                        objectName: "tooltipValue"
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: chart.tooltipValue
                                        textFormat: Text.PlainText
                                        color: "white"
                                        font.pixelSize: 12
                                        font.bold: true
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Item { width: 1; height: 16 }

            Row {
                width: parent.width
                spacing: 12
                MetricTile {
                    objectName: "currentPower"
                    width: (parent.width - 12) / 2
                    glyph: "\u26A1"
                    label: L10n.t.tr("currentPower")
                    value: chart.currentPowerText
                    unit: L10n.t.tr("watt")
                }
                MetricTile {
                    objectName: "totalEnergy"
                    width: (parent.width - 12) / 2
                    glyph: "\u03A3"
                    label: L10n.t.tr("totalEnergy")
                    value: chart.totalEnergyText
                    unit: L10n.t.tr("kwh")
                }
            }

            Item { width: 1; height: 28 }

            Rectangle {
                objectName: "clearButton"
                readonly property bool enabled: !page.loading
                width: parent.width
                height: clearLabel.implicitHeight + 28
                radius: 12
                color: Qt.rgba(1, 0.27, 0.23, 0.1)
                opacity: enabled ? 1 : 0.5
                Text {
                    id: clearLabel
                    anchors.centerIn: parent
                    text: L10n.t.tr("clearEnergyData")
                    textFormat: Text.PlainText
                    color: "#FF453A"
                    font.pixelSize: 16
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: parent.enabled
                    onClicked: clearConfirm.open()
                }
            }

            Item { width: 1; height: 24 }
        }
    }

    Popup {
        id: clearConfirm
        objectName: "clearConfirm"
        parent: Overlay.overlay
        modal: true
        focus: true
        dim: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(340, (Overlay.overlay ? Overlay.overlay.width : 340) - 48)
        padding: 20
        background: Rectangle {
            radius: 14
            color: appTheme.dialogBackground
        }
        contentItem: Column {
            spacing: 12
            Text {
                text: L10n.t.tr("clearEnergyData")
                textFormat: Text.PlainText
                color: appTheme.dialogTitleColor
                font.pixelSize: appTheme.dialogTitleSize
                font.bold: true
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: L10n.t.tr("clearEnergyDataConfirm")
                textFormat: Text.PlainText
                color: appTheme.dialogContentColor
                font.pixelSize: appTheme.dialogContentSize
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                SettingsTextButton {
                    text: L10n.t.tr("cancel")
                    onClicked: clearConfirm.close()
                }
                SettingsTextButton {
                    objectName: "clearConfirmAction"
                    text: L10n.t.tr("clearEnergyData")
                    color: "#FF453A"
                    onClicked: {
                        clearConfirm.close()
                        page.controller.clear()
                    }
                }
            }
        }
    }
}
