import QtQuick
import Quorvel.L10n
import Quorvel.Settings
import Quorvel.Widgets

// The Settings tab: the version with the update check, then feedback,
// contact and the privacy policy. Home-screen widgets only where they exist.
Item {
    id: page
    objectName: "settingsPage"
    property var routeArguments: ({})
    readonly property alias controller: controller
    readonly property var updates: appUpdateService

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    SettingsPageController {
        id: controller
        updateService: appUpdateService
    }

    UnifiedBackground { anchors.fill: parent }

    SettingsTitleBar {
        id: titleBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        showBack: false
        title: L10n.t.tr("settings")
    }

    CenteredContentFrame {
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        maxWidth: 720

        Flickable {
            id: list
            objectName: "settingsList"
            contentWidth: width
            contentHeight: cards.implicitHeight + 32
            clip: true

            Column {
                id: cards
                x: 16
                y: 16
                width: list.width - 32

                Column {
                    objectName: "settingsWidgetSection"
                    width: parent.width
                    visible: controller.widgetSupported
                    SettingsCard {
                        SettingsItem {
                            icon: "widgets"
                            title: L10n.t.tr("widget_settings")
                            subtitle: L10n.t.tr("widget_settings_subtitle")
                            onTapped: appNavigator.pushNamed("/widget-guide")
                        }
                    }
                    Item { width: 1; height: 16 }
                }

                SettingsCard {
                    objectName: "settingsVersionCard"
                    SettingsItem {
                        objectName: "settingsVersionItem"
                        icon: "system_update"
                        title: L10n.t.tr("check_for_updates")
                        subtitle: controller.versionText
                        trailingValue: page.updates && page.updates.hasUpdate ? "v" + page.updates.latestVersion : ""
                        showUpdateDot: page.updates ? page.updates.hasUpdate : false
                        onTapped: controller.showAvailableUpdate()
                    }
                }
                Item { width: 1; height: 16 }

                SettingsCard {
                    objectName: "settingsSupportCard"
                    SettingsItem {
                        objectName: "settingsFeedbackItem"
                        icon: "feedback"
                        title: L10n.t.tr("feedback")
                        onTapped: controller.openFeedback()
                    }
                    SettingsDivider {}
                    SettingsItem {
                        objectName: "settingsContactItem"
                        icon: "headset"
                        title: L10n.t.tr("contactUs")
                        onTapped: controller.openContactUs()
                    }
                    SettingsDivider {}
                    SettingsItem {
                        objectName: "settingsPrivacyItem"
                        icon: "privacy"
                        title: L10n.t.tr("privacy")
                        onTapped: controller.openPrivacyPolicy()
                    }
                }
            }
        }
    }
}
