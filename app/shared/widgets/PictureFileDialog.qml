import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtQuick.Dialogs
import Quorvel.L10n
import Quorvel.Widgets

// The file chooser for pictures the user picks: it starts in the Pictures
// folder and offers only formats an installed image plug-in reads. Set
// pageWindow to the window of the page that opens it.
//
// Where the desktop offers no chooser of its own, Qt draws its own dialog
// inside the given window. That dialog is laid out for 600 points: in the
// 420-point page window its rows drew a file's size over its date and its
// filter was cut. It opens in a window of its own instead, over the page's
// window, as wide as the dialog needs to show its filter whole.
FileDialog {
    id: dialog
    property alias chooserObjectName: chooser.objectName
    // What the dialog needs, checked before it opens.
    readonly property PictureChooser chooser: PictureChooser { id: chooser }
    // The window the chooser belongs to (a page is built before it is
    // placed in its window, so the page hands its window over).
    property var pageWindow: null
    // Qt's dialog while it shows in the chooser's window.
    property Item qtDialog: null
    readonly property Window ownWindow: Window {
        objectName: "pictureChooserWindow"
        title: dialog.title
        transientParent: dialog.pageWindow
        modality: Qt.ApplicationModal
        flags: Qt.Dialog
        width: minimumWidth
        height: minimumHeight
        minimumWidth: Math.max(640, dialog.qtDialog ? dialog.qtDialog.implicitWidth + 40 : 0)
        minimumHeight: 520
        // Centred over the page's window, and on the screen.
        x: dialog.pageWindow ? Math.max(0, dialog.pageWindow.x + (dialog.pageWindow.width - width) / 2) : 0
        y: dialog.pageWindow ? Math.max(0, dialog.pageWindow.y + (dialog.pageWindow.height - height) / 2) : 0
        color: "#1A1B1F"
        // Closing the window is cancelling the choice.
        onClosing: if (dialog.visible) dialog.reject()
    }

    parentWindow: ownWindow
    currentFolder: chooser.picturesFolder
    nameFilters: chooser.nameFilters

    onVisibleChanged: if (!visible) ownWindow.hide()

    function findIn(item, found) {
        if (!item)
            return null
        if (found(item))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const inside = findIn(item.children[i], found)
            if (inside)
                return inside
        }
        return null
    }

    // Qt's own dialog in the chooser's window, or null (a desktop chooser
    // opens elsewhere, and the window stays hidden): the item of the popup
    // that holds its file list.
    function findQtDialog() {
        let item = findIn(ownWindow.contentItem, (at) => at.objectName === "fileDialogListView")
        while (item && item.parent && item.parent.parent !== ownWindow.contentItem)
            item = item.parent
        return item
    }

    // Opens the chooser; when a module it needs is missing, nothing opens
    // and the missing module is answered instead of "".
    function openIfUsable() {
        const missing = chooser.missingModules()
        if (missing !== "")
            return missing
        // The window's items read right to left in Arabic, as the page does.
        ownWindow.contentItem.LayoutMirroring.enabled = L10n.rightToLeft
        ownWindow.contentItem.LayoutMirroring.childrenInherit = true
        open()
        qtDialog = visible ? findQtDialog() : null
        if (qtDialog) {
            // The filter box as wide as its widest filter, so that none is cut.
            const filter = findIn(qtDialog, (at) => at.hasOwnProperty("implicitContentWidthPolicy"))
            if (filter)
                filter.implicitContentWidthPolicy = ComboBox.WidestText
            // The chosen row is tinted a pale blue: its texts stay dark on
            // it (the style's white was barely readable there).
            qtDialog.palette.highlightedText = qtDialog.palette.text
            ownWindow.show()
            ownWindow.raise()
            ownWindow.requestActivate()
        }
        return ""
    }
}
