/*
 * Points the XDG data, config and cache folders, and the runtime folder, at temporary folders for
 * tests. isolateProcessFolders does this once for the whole process under one static temporary
 * directory. TempAppDirs does it for its own lifetime, also points QSettings' user-scope paths at
 * its config folder, and restores the saved values when it ends.
 */
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QSettings>

namespace quorvel::test {

void isolateProcessFolders()
{
    // Static, so the folder lasts until the program ends and later calls reuse the same root.
    static QTemporaryDir root;
    const QString base = root.path();
    for (const char* sub : {"/data", "/config", "/cache", "/runtime"})
        QDir().mkpath(base + QLatin1String(sub));
    // The XDG base directory rules want the runtime folder readable only by its owner.
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (base + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (base + QStringLiteral("/runtime")).toUtf8());
}

// The current values are saved before they are replaced, so the destructor can put them back.
TempAppDirs::TempAppDirs()
    : m_savedData(qgetenv("XDG_DATA_HOME")),
      m_savedConfig(qgetenv("XDG_CONFIG_HOME")),
      m_savedCache(qgetenv("XDG_CACHE_HOME"))
{
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    QDir().mkpath(cacheHome());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_CACHE_HOME", cacheHome().toUtf8());
    // QSettings caches its folders at first use; point it here explicitly.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome());
}

TempAppDirs::~TempAppDirs()
{
    qputenv("XDG_DATA_HOME", m_savedData);
    qputenv("XDG_CONFIG_HOME", m_savedConfig);
    qputenv("XDG_CACHE_HOME", m_savedCache);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromUtf8(m_savedConfig));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromUtf8(m_savedConfig));
}

} // namespace quorvel::test
