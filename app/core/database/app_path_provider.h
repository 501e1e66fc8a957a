#pragma once

#include <QString>

namespace quorvel {

// Where the application keeps its own files.
class AppPathProvider {
public:
    virtual ~AppPathProvider() = default;
    // The absolute folder path; the folder exists when this returns.
    // Throws std::runtime_error when it cannot be resolved or created.
    virtual QString appDocumentPath() const = 0;
};

// A folder named `folder` in the user's data directory ($XDG_DATA_HOME,
// by default ~/.local/share), created with its parents when missing.
class DesktopSupportPathProvider : public AppPathProvider {
public:
    explicit DesktopSupportPathProvider(QString folder) : m_folder(std::move(folder)) {}
    QString appDocumentPath() const override;

private:
    QString m_folder;
};

// The application data folder, "quorvel".
class ApplicationDocumentPathProvider final : public DesktopSupportPathProvider {
public:
    ApplicationDocumentPathProvider() : DesktopSupportPathProvider(QStringLiteral("quorvel")) {}
};

} // namespace quorvel
