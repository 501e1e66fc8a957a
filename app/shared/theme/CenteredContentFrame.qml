import QtQuick

// Centres its content and keeps it at most maxWidth wide; the content fills
// the centred box.
Item {
    id: frame
    property real maxWidth: width
    default property alias content: box.data

    Item {
        id: box
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(frame.width, frame.maxWidth)
        height: frame.height
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].anchors.fill = box
        }
    }
}
