import QtQuick
import QtQuick.Dialogs
import Quorvel.Widgets

// The file chooser for pictures the user picks: it starts in the Pictures
// folder and offers only formats an installed image plug-in reads. Set
// parentWindow: a page is built before it is placed in the window, and
// without one Qt's own dialog has nowhere to show and open() does nothing.
FileDialog {
    id: dialog
    property alias chooserObjectName: chooser.objectName
    // What the dialog needs, checked before it opens.
    readonly property PictureChooser chooser: PictureChooser { id: chooser }

    currentFolder: chooser.picturesFolder
    nameFilters: chooser.nameFilters

    // Opens the chooser; when a module it needs is missing, nothing opens
    // and the missing module is answered instead of "".
    function openIfUsable() {
        const missing = chooser.missingModules()
        if (missing === "")
            open()
        return missing
    }
}
