import QtQuick
import Quorvel.L10n

// The palette dialog that precedes creation: the photo's colours with
// "done" as its confirm text.
UniversalSceneDialog {
    confirmText: L10n.t.tr("done")
}
