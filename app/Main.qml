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
