import QtQuick
import Quorvel.CreateScene

// The creation page's 32-point header circle: the photo when one was picked,
// else the stored picture of the scene being edited, else the colours.
ThumbnailStrategyView {
    implicitWidth: 32
    implicitHeight: 32
}
