import QtQuick

// One route on screen: its page, brought in and taken away by the route's
// transition. A bottom-sheet route keeps the page below in view behind a
// dimmed barrier that dismisses it when tapped.
Item {
    id: host
    required property int index
    required property int routeId
    required property string routeName
    required property url page
    required property var routeArguments
    required property bool sheet
    required property bool leaving
    required property bool covered
    property var navigator
    property int duration: 250
    readonly property alias pageItem: loader.item

    objectName: "route:" + routeName
    visible: !covered

    // Escape on the top route: a bottom sheet closes as a tap on its barrier
    // does; a full page keeps it (it has its own back control), and a route
    // on its way out takes it so that it reaches nothing below.
    function closeByEscape() {
        if (host.sheet && !host.leaving)
            host.navigator.pop()
    }

    Rectangle {
        id: barrier
        anchors.fill: parent
        visible: host.sheet
        color: "black"
        opacity: 0
        MouseArea {
            anchors.fill: parent
            enabled: host.sheet && !host.leaving
            onClicked: host.navigator.pop()
        }
    }

    Item {
        id: frame
        width: host.width
        height: host.sheet ? Math.min(host.height * 0.9, loader.item && loader.item.implicitHeight > 0
                                      ? loader.item.implicitHeight : host.height * 0.9)
                           : host.height
        y: host.sheet ? host.height - height : 0
        clip: host.sheet

        Rectangle {
            // Square at the bottom: the lower corners hide below the edge.
            visible: host.sheet
            width: parent.width
            height: parent.height + 20
            radius: 20
            color: appTheme.bottomSheetBackground
        }

        // A page on its way out takes no more taps, and no key.
        enabled: !host.leaving

        MouseArea {
            // Taps the page leaves unhandled (a disabled button, a gap) stop
            // here: the page below, in view while this one slides, must not
            // get them; nor the barrier behind a sheet.
            anchors.fill: parent
        }

        Loader {
            id: loader
            anchors.fill: parent
        }
    }

    MouseArea {
        // While the route leaves, every tap over it, on it or where it was
        // (the second click of a double click on its close control), goes
        // nowhere: it was meant for this route, not for what lies below.
        objectName: "leavingShield"
        anchors.fill: parent
        enabled: host.leaving
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    ParallelAnimation {
        id: enter
        NumberAnimation {
            target: frame
            property: host.sheet ? "y" : "x"
            from: host.sheet ? host.height : host.width
            to: host.sheet ? host.height - frame.height : 0
            duration: host.duration
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: barrier
            property: "opacity"
            from: 0
            to: host.sheet ? 0.4 : 0
            duration: host.duration
        }
        onFinished: host.navigator.settle(host.routeId)
    }

    SequentialAnimation {
        id: exit
        ParallelAnimation {
            NumberAnimation {
                target: frame
                property: host.sheet ? "y" : "x"
                to: host.sheet ? host.height : host.width
                duration: host.duration
                easing.type: Easing.InCubic
            }
            NumberAnimation {
                target: barrier
                property: "opacity"
                to: 0
                duration: host.duration
            }
        }
        ScriptAction {
            script: linger.start()
        }
    }

    Timer {
        // The shield outlasts a double click begun on the way out.
        id: linger
        interval: Math.max(0, Qt.styleHints.mouseDoubleClickInterval - host.duration)
        onTriggered: host.navigator.finishLeave(host.routeId)
    }

    onLeavingChanged: {
        if (leaving) {
            enter.stop()
            exit.start()
        }
    }

    Component.onCompleted: {
        if (page.toString() !== "")
            loader.setSource(page, { "routeArguments": routeArguments })
        if (index > 0) {
            enter.start()
        } else {
            if (sheet)
                barrier.opacity = 0.4
            navigator.settle(routeId)
        }
    }
}
