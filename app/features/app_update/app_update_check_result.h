#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quorvel {

// A response of the desktop update service that breaks its format.
class AppUpdateFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AppPackageModel {
    QString platform;
    QString channel;
    QString version;
    QString fileUrl;
    QString changelog;

    bool operator==(const AppPackageModel&) const = default;
};

struct AppUpdateCheckResult {
    bool hasUpdate = false;
    QString latestVersion;
    qint64 latestVersionCode = 0;
    std::optional<AppPackageModel> package;

    // "1.4.0+27": what the seen marker stores.
    QString releaseIdentity() const;

    // Throws AppUpdateFormatError for a body that breaks the format.
    static AppUpdateCheckResult fromResponse(const QByteArray& body);

    bool operator==(const AppUpdateCheckResult&) const = default;
};

} // namespace quorvel
