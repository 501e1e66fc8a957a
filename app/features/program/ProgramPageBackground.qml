import QtQuick

// The program pages' full-page backdrop: a diagonal wash from the top-left
// to the bottom-right corner over the base colour.
Rectangle {
    color: "#20232A"
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: "#2B3550" }
            GradientStop { position: 0.55; color: "#20232A" }
            GradientStop { position: 1.0; color: "#1A1C22" }
        }
    }
}
