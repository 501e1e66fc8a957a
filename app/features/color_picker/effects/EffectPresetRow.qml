import QtQuick

// One effect's presets in a sideways row, ending with the add card. The
// selected card is scrolled to the middle of the row.
Column {
    id: row
    property string title: ""
    property string addLabel: ""
    property var presets: []
    property string selectedPresetId: ""
    signal selected(string id)
    signal opened(string id)
    signal added()
    width: parent ? parent.width : 0

    Text {
        objectName: "effectRowTitle"
        // The row's width and a set alignment, so that it is mirrored right
        // to left.
        width: row.width
        horizontalAlignment: Text.AlignLeft
        leftPadding: 8
        rightPadding: 8
        bottomPadding: 10
        text: row.title
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.72)
        font.pixelSize: 12
    }

    ListView {
        id: strip
        objectName: "effectRow"
        width: row.width
        height: 128
        orientation: ListView.Horizontal
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        model: row.presets
        delegate: Item {
            required property var modelData
            width: card.width + 12
            height: 128
            // The gap after the card, on the side the row runs to.
            EffectPresetCard {
                id: card
                anchors.left: parent.left
                preset: modelData
                isSelected: modelData.id === row.selectedPresetId
                onTapped: row.selected(modelData.id)
                onOpened: row.opened(modelData.id)
            }
        }
        footer: Item {
            width: 12 + addCard.width
            height: 128
            EffectAddCard {
                id: addCard
                anchors.right: parent.right
                label: row.addLabel
                onTapped: row.added()
            }
        }

        NumberAnimation {
            id: centring
            target: strip
            property: "contentX"
            duration: 260
            easing.type: Easing.OutCubic
        }

        function centreSelected() {
            if (row.selectedPresetId === "")
                return
            for (let i = 0; i < row.presets.length; ++i) {
                if (row.presets[i].id !== row.selectedPresetId)
                    continue
                const item = strip.itemAtIndex(i)
                if (!item)
                    return
                const wanted = item.x + item.width / 2 - strip.width / 2
                const lowest = strip.originX
                const highest = Math.max(lowest, strip.originX + strip.contentWidth - strip.width)
                centring.to = Math.max(lowest, Math.min(highest, wanted))
                centring.restart()
                return
            }
        }
    }

    onSelectedPresetIdChanged: Qt.callLater(strip.centreSelected)
    onPresetsChanged: Qt.callLater(strip.centreSelected)
    Component.onCompleted: Qt.callLater(strip.centreSelected)
}
