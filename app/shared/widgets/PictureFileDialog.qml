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

    // Right to left, Qt's dialog mirrors what it lays out by anchors and
    // rows (its path, its footer) but places its file rows and its up button
    // at fixed distances from the left. They are placed again from the right
    // while the language reads right to left, and back when it does not.
    property bool qtDialogMirrored: false
    function mirrorRow(row) {
        const label = row.contentItem
        const column = label && label.children.length > 0 ? label.children[0] : null
        if (!column || column.children.length < 2 || column.children[1].children.length < 2)
            return
        // A row: the icon and the name, and under the name its size at the
        // start and its date at the end.
        const name = column.children[0]
        const details = column.children[1]
        const size = details.children[0]
        const date = details.children[1]
        const indent = row.icon.width + row.spacing
        details.width = Qt.binding(() => row.fileDetailRowWidth - indent - row.leftPadding)
        column.x = Qt.binding(() => L10n.rightToLeft ? label.width - column.width : 0)
        name.x = Qt.binding(() => L10n.rightToLeft ? column.width - name.width : 0)
        details.x = Qt.binding(() => L10n.rightToLeft ? column.width - details.width - indent : indent)
        size.x = Qt.binding(() => L10n.rightToLeft ? details.width - size.width : 0)
        date.x = Qt.binding(() => L10n.rightToLeft ? 0 : details.width - date.width)
    }
    function mirrorRows(list) {
        if (!list || !list.contentItem)
            return
        const rows = list.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].objectName.startsWith("fileDialogDelegate"))
                mirrorRow(rows[i])
        }
    }
    function mirrorQtDialog() {
        if (qtDialogMirrored)
            return
        const list = findIn(qtDialog, (at) => at.objectName === "fileDialogListView")
        const bar = findIn(qtDialog, (at) => at.hasOwnProperty("upButton") && at.hasOwnProperty("upButtonSpacing"))
        if (list && list.contentItem) {
            // Rows are made as the folder changes and the list scrolls.
            // The dialog may go first as the page closes.
            list.contentItem.childrenChanged.connect(() => {
                if (dialog)
                    Qt.callLater(dialog.mirrorRows, list)
            })
            mirrorRows(list)
        }
        const up = bar ? bar.upButton : null
        const path = bar ? bar.contentItem : null
        if (up && path) {
            up.x = Qt.binding(() => L10n.rightToLeft ? bar.width - bar.rightPadding - up.width : bar.leftPadding)
            // Qt places the path after the button whenever the bar resizes.
            const placePath = () => {
                if (!bar || !up || !path)
                    return
                const x = L10n.rightToLeft ? bar.leftPadding : bar.leftPadding + up.width + bar.upButtonSpacing
                if (path.x !== x)
                    path.x = x
            }
            path.xChanged.connect(placePath)
            L10n.localeChanged.connect(placePath)
            placePath()
            // Qt runs the path from the right already; its separators point
            // the way it runs.
            const crumbs = path.contentItem
            const turnSeparators = () => {
                if (!crumbs)
                    return
                for (let i = 0; i < crumbs.children.length; ++i) {
                    if (crumbs.children[i].hasOwnProperty("mirror"))
                        crumbs.children[i].mirror = Qt.binding(() => L10n.rightToLeft)
                }
            }
            if (crumbs) {
                crumbs.childrenChanged.connect(() => {
                    if (dialog)
                        Qt.callLater(turnSeparators)
                })
                turnSeparators()
            }
        }
        qtDialogMirrored = true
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
            mirrorQtDialog()
            ownWindow.show()
            ownWindow.raise()
            ownWindow.requestActivate()
        }
        return ""
    }
}
