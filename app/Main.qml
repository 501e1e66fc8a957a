import QtQuick
import QtQuick.Controls
import Quorvel.L10n

// The application's root: the page stack on the theme's background, and
// the bottom toast and the shared snackbar above every page.
Rectangle {
    id: app
    objectName: "myApp"
    readonly property string title: "quorvel"
    color: appTheme.scaffoldBackground
    // Arabic, Persian, Hebrew, Pashto and Urdu read right to left: every page
    // below mirrors its layout unless it opts out.
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    // Popups live in the window's overlay, beside this item rather than
    // below it; Qt's own file dialog is one of them and is built by Qt, so it
    // can only take the direction from there.
    Binding {
        target: app.Overlay.overlay
        property: "LayoutMirroring.enabled"
        value: L10n.rightToLeft
    }
    Binding {
        target: app.Overlay.overlay
        property: "LayoutMirroring.childrenInherit"
        value: true
    }

    // Escape closes the sheet, dialog or overlay on top, as its close
    // control does: the last item in drawing order that shows, takes input
    // and has closeByEscape(). Qt's popups that close on Escape take the key
    // themselves and keep this shortcut off while they are open.
    Shortcut {
        objectName: "escapeShortcut"
        sequences: ["Esc"]
        context: Qt.WindowShortcut
        onActivated: {
            const target = app.escapeTarget()
            if (target)
                target.closeByEscape()
        }
    }

    function escapeTarget() {
        const overlay = app.Overlay.overlay
        let found = null
        const visit = function(item) {
            if (!item.visible || !item.enabled)
                return
            if (typeof item.closeByEscape === "function")
                found = item
            else if (item.parent === overlay)
                found = null // a popup of Qt's own on top: Escape is not ours
            // Drawing order: by z, then as declared.
            const order = []
            for (let i = 0; i < item.children.length; ++i)
                order.push({ child: item.children[i], i: i })
            order.sort((a, b) => a.child.z - b.child.z || a.i - b.i)
            for (const entry of order)
                visit(entry.child)
        }
        visit(app.parent ? app.parent : app)
        return found
    }

    RouteStack {
        id: routes
        objectName: "routeStack"
        anchors.fill: parent
        navigator: appNavigator
    }

    BottomToastHost {
        objectName: "toastHost"
        anchors.fill: parent
    }

    SnackbarHost {
        objectName: "snackbarHost"
        anchors.fill: parent
    }

    Component.onCompleted: {
        appLaunch.mark("my_app_build")
        appNavigator.pushNamed("/")
    }
}
