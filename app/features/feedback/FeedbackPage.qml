import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Quorvel.Feedback
import Quorvel.L10n
import Quorvel.Widgets

// "/feedback": a description, up to four screenshots and a contact, sent with
// the application's logs.
Item {
    id: page
    objectName: "feedbackPage"
    property var routeArguments: ({})
    readonly property var controller: controllers.feedback
    readonly property bool submitting: controller ? controller.isSubmitting : false
    readonly property var images: controller ? controller.images : []
    readonly property alias picker: picker

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    FeedbackControllers { id: controllers }

    UnifiedBackground { anchors.fill: parent }

    PictureFileDialog {
        id: picker
        objectName: "feedbackPicker"
        chooserObjectName: "feedbackPictureChooser"
        pageWindow: page.Window.window
        title: L10n.t.tr("screenshots")
        fileMode: FileDialog.OpenFiles
        onAccepted: if (page.controller) page.controller.onImagesPicked(picker.selectedFiles)
    }

    Connections {
        target: page.controller
        function onPickerRequested(limit) {
            const missing = picker.openIfUsable()
            if (missing !== "")
                page.controller.pickerFailed(missing)
        }
    }

    SettingsTitleBar {
        id: titleBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.t.tr("feedback")
    }

    // A tap outside the fields takes the keyboard focus away.
    MouseArea {
        anchors.fill: scroller
        onPressed: mouse => {
            page.forceActiveFocus()
            mouse.accepted = false
        }
    }

    Flickable {
        id: scroller
        objectName: "feedbackScroller"
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        contentHeight: form.implicitHeight + 32
        clip: true

        Column {
            id: form
            x: 16
            y: 16
            width: scroller.width - 32

            component SectionTitle: Text {
                width: parent ? parent.width : 0
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideRight
            }

            SectionTitle { text: L10n.t.tr("issueDescription") }
            Item { width: 1; height: 8 }
            Rectangle {
                width: parent.width
                height: content.height
                radius: 12
                color: Qt.rgba(1, 1, 1, 0.1)
                TextArea {
                    id: content
                    objectName: "feedbackContent"
                    width: parent.width
                    padding: 16
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: "white"
                    font.pixelSize: 15
                    // Five lines tall.
                    height: Math.max(implicitHeight, 5 * font.pixelSize * 1.4 + 32)
                    placeholderText: L10n.t.tr("describeYourIssue")
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.3)
                    background: null
                    text: page.controller ? page.controller.content : ""
                    onTextChanged: if (page.controller && page.controller.content !== text) page.controller.content = text
                }
            }

            Item { width: 1; height: 24 }
            SectionTitle {
                objectName: "feedbackScreenshotsTitle"
                text: L10n.t.tr("screenshots") + " (" + L10n.t.number(page.images.length) + "/" + L10n.t.number(4) + ")"
            }
            Item { width: 1; height: 8 }
            Flow {
                objectName: "feedbackScreenshots"
                width: parent.width
                spacing: 12

                Repeater {
                    model: page.images
                    delegate: Item {
                        id: thumb
                        required property int index
                        required property string modelData
                        objectName: "feedbackThumb" + index
                        width: 80
                        height: 80

                        Rectangle {
                            id: frame
                            anchors.fill: parent
                            radius: 8
                            clip: true
                            color: Qt.rgba(1, 1, 1, 0.1)
                            Image {
                                anchors.fill: parent
                                source: page.controller ? page.controller.imageUrl(thumb.index) : ""
                                // Decoded small: a screenshot may be several megapixels.
                                sourceSize: Qt.size(160, 160)
                                asynchronous: true
                                fillMode: Image.PreserveAspectCrop
                            }
                            Rectangle {
                                objectName: "feedbackThumbProgress" + thumb.index
                                anchors.fill: parent
                                visible: page.submitting
                                color: Qt.rgba(0, 0, 0, 0.54)
                                FeedbackProgressRing {
                                    anchors.centerIn: parent
                                    width: 28
                                    height: 28
                                    value: page.controller ? page.controller.progress : 0
                                }
                            }
                        }

                        Rectangle {
                            objectName: "feedbackRemove" + thumb.index
                            visible: !page.submitting
                            x: parent.width - width + 6
                            y: -6
                            width: 18
                            height: 18
                            radius: 9
                            color: "#F44336"
                            SettingsIcon {
                                anchors.centerIn: parent
                                name: "close"
                                size: 14
                            }
                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -6
                                onClicked: if (page.controller) page.controller.removeImage(thumb.index)
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "feedbackAddImage"
                    visible: page.images.length < 4
                    width: 80
                    height: 80
                    radius: 8
                    color: Qt.rgba(1, 1, 1, 0.1)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.2)
                    SettingsIcon {
                        anchors.centerIn: parent
                        name: "add_photo"
                        color: Qt.rgba(1, 1, 1, 0.54)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (page.controller) page.controller.pickImage()
                    }
                }
            }

            Item { width: 1; height: 24 }
            SectionTitle { text: L10n.t.tr("contactInfo") }
            Item { width: 1; height: 8 }
            Rectangle {
                width: parent.width
                height: contact.implicitHeight
                radius: 12
                color: Qt.rgba(1, 1, 1, 0.1)
                TextField {
                    id: contact
                    objectName: "feedbackContact"
                    width: parent.width
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 12
                    bottomPadding: 12
                    color: "white"
                    font.pixelSize: 15
                    placeholderText: L10n.t.tr("emailOrPhone")
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.3)
                    background: null
                    text: page.controller ? page.controller.contact : ""
                    onTextChanged: if (page.controller && page.controller.contact !== text) page.controller.contact = text
                }
            }

            Item { width: 1; height: 40 }
            Rectangle {
                objectName: "feedbackSubmit"
                readonly property bool enabledState: !page.submitting
                width: parent.width
                height: 50
                radius: 25
                color: enabledState ? "#2196F3" : Qt.rgba(0x21 / 255, 0x96 / 255, 0xF3 / 255, 0.5)
                Text {
                    objectName: "feedbackSubmitLabel"
                    anchors.centerIn: parent
                    visible: !page.submitting
                    text: L10n.t.tr("submit")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                FeedbackProgressRing {
                    objectName: "feedbackSubmitSpinner"
                    anchors.centerIn: parent
                    visible: page.submitting
                    width: 20
                    height: 20
                    stroke: 2
                    track: false
                    value: 0.3
                    RotationAnimator on rotation {
                        running: page.submitting
                        loops: Animation.Infinite
                        from: 0
                        to: 360
                        duration: 900
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: parent.enabledState
                    onClicked: if (page.controller) page.controller.submit()
                }
            }
        }
    }
}
