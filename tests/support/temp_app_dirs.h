#pragma once

#include <QString>
#include <QTemporaryDir>

namespace quorvel::test {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and the runtime
// folder at a temporary folder for the whole test program.
void isolateProcessFolders();

// Fresh, empty data, config and cache folders for one test, removed with it.
// QStandardPaths and QSettings resolve into them while it lives.
class TempAppDirs {
public:
    TempAppDirs();
    ~TempAppDirs();
    TempAppDirs(const TempAppDirs&) = delete;
    TempAppDirs& operator=(const TempAppDirs&) = delete;

    QString root() const { return m_dir.path(); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }
    QString cacheHome() const { return m_dir.path() + QStringLiteral("/cache"); }
    // The application's own data folder ($XDG_DATA_HOME/quorvel).
    QString appDataDir() const { return dataHome() + QStringLiteral("/quorvel"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedData, m_savedConfig, m_savedCache;
};

} // namespace quorvel::test
