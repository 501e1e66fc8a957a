#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace quorvel {

class AppUpdateService;

// What the Settings tab shows beside the update service's own fields: the
// installed version, whether home-screen widgets exist here, and the
// privacy policy opened in the web-view page.
class SettingsPageController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* updateService READ updateService WRITE setUpdateService NOTIFY updateServiceChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionTextChanged)
    Q_PROPERTY(bool widgetSupported READ widgetSupported NOTIFY widgetSupportedChanged)

public:
    static constexpr const char* kPrivacyPolicyAsset = ":/assets/html/privacy_policy.html";

    explicit SettingsPageController(QObject* parent = nullptr);

    QObject* updateService() const;
    void setUpdateService(QObject* service);
    // "v" + version + " (" + build + ")"; empty while unknown.
    QString versionText() const { return m_versionText; }
    bool widgetSupported() const { return m_widgetSupported; }

    Q_INVOKABLE void showAvailableUpdate();
    Q_INVOKABLE bool openFeedback();
    Q_INVOKABLE bool openContactUs();
    // Pushes the web-view page with the policy; false (after the red
    // snackbar) when the asset cannot be read or the page not opened.
    Q_INVOKABLE bool openPrivacyPolicy();

    // Test seam: where the policy is read from.
    static void setPrivacyPolicyPathForTesting(const QString& path);

Q_SIGNALS:
    void updateServiceChanged();
    void versionTextChanged();
    void widgetSupportedChanged();

private:
    QCoro::Task<> readPackageInfo();
    QCoro::Task<> readWidgetSupport();

    QPointer<AppUpdateService> m_updateService;
    QString m_versionText;
    bool m_widgetSupported = false;
};

} // namespace quorvel
