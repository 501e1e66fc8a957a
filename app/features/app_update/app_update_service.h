#pragma once

#include "features/app_update/app_update_check_result.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <optional>

#include <QCoroTask>

class QQuickItem;

namespace quorvel {

class Messenger;

// The installed build, as the update service sends it.
struct AppPackageInfo {
    QString version;
    QString buildNumber;
};

// Asks the web service whether a newer desktop build exists, remembers the
// answer and offers it: quietly (the update dots) after an automatic check,
// with the update dialog and toasts after a check the user asked for. It
// never downloads anything itself; the download opens in the browser.
class AppUpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasUnseenUpdate READ hasUnseenUpdate NOTIFY hasUnseenUpdateChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY latestResultChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY latestResultChanged)

public:
    static constexpr const char* kChannelName = "com.quorvel.desktop/update";
    static constexpr const char* kSeenKey = "app_update_seen_linux_official_v1";
    static constexpr qint64 kCacheLifetimeMs = 24LL * 60 * 60 * 1000;
    static constexpr std::chrono::seconds kConnectTimeout{10};
    static constexpr std::chrono::seconds kReceiveTimeout{15};
    static constexpr std::chrono::seconds kDeadline{30};
    // An answer with a change log of some kilobytes; the stored check holds
    // one answer and its time.
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;
    static constexpr qsizetype kMaxCachedChars = kMaxAnswerBytes + 1024;

    // The process's service, created on first use. Creating it sets the
    // update channel's handler on `messenger`, when one is given.
    static AppUpdateService& instance(Messenger* messenger = nullptr);

    // Tests build their own; the application uses instance().
    explicit AppUpdateService(Messenger* messenger, QObject* parent = nullptr);
    ~AppUpdateService() override;

    const std::optional<AppUpdateCheckResult>& latestResult() const { return m_latestResult; }
    bool hasUpdate() const { return m_latestResult.has_value(); }
    bool hasUnseenUpdate() const { return m_hasUnseenUpdate; }
    QString latestVersion() const { return m_latestResult ? m_latestResult->latestVersion : QString(); }

    // One check; none while another runs or when the check fails.
    QCoro::Task<std::optional<AppUpdateCheckResult>> checkForUpdates(bool manual);
    // The known update's dialog, or a manual check when none is known.
    QCoro::Task<> showAvailableUpdate();
    Q_INVOKABLE void requestShowAvailableUpdate();
    QCoro::Task<> acknowledgeUpdate(AppUpdateCheckResult result);
    // Opens an https link in the browser; false for any other link or when
    // the desktop refuses it.
    QCoro::Task<bool> openDownload(QString url);
    QCoro::Task<AppPackageInfo> getPackageInfo() const;

    // The processor in the service's words ("x64", "arm64", "x86") taken
    // from a description such as "linux_x64". Throws std::domain_error
    // "Unsupported desktop ABI: …" for any other processor.
    static QString desktopUpdateArchitecture(const QString& platformDescription);
    // "linux_" + this machine's processor (x86_64 → x64, i386 → ia32).
    static QString platformDescription();
    static QString cacheKey(const QString& arch, const AppPackageInfo& package);

    // Where dialogs open: an item of the application's window. Without one
    // an update is never presented.
    void setDialogParent(QQuickItem* parent);
    void setDialogUrl(const QUrl& url) { m_dialogUrl = url; }
    bool isDialogShowing() const { return m_dialogShowing; }
    bool isChecking() const { return m_checking; }

    // Test seams.
    void setPackageInfo(AppPackageInfo info) { m_packageInfo = std::move(info); }
    void setPlatformDescription(QString description) { m_platformDescription = std::move(description); }

Q_SIGNALS:
    void hasUnseenUpdateChanged();
    void latestResultChanged();
    void dialogOpened(QObject* dialog);

private:
    QCoro::Task<std::optional<AppUpdateCheckResult>> checkRelease(bool manual);
    std::optional<AppUpdateCheckResult> restoreCache(const QString& key);
    void publishResult(const AppUpdateCheckResult& result);
    void storeCache(const QString& key, const QByteArray& body);
    void presentUpdate(const AppUpdateCheckResult& result);
    void setHasUnseenUpdate(bool value);
    void setLatestResult(std::optional<AppUpdateCheckResult> result);

    QNetworkAccessManager m_network;
    std::optional<AppUpdateCheckResult> m_latestResult;
    bool m_hasUnseenUpdate = false;
    bool m_checking = false;
    bool m_dialogShowing = false;
    QPointer<QQuickItem> m_dialogParent;
    QUrl m_dialogUrl;
    std::optional<AppPackageInfo> m_packageInfo;
    std::optional<QString> m_platformDescription;
};

} // namespace quorvel
