#include "core/utils/app_settings.h"

#include "log/app_log.h"

#include <QFile>
#include <QSettings>
#include <QStringDecoder>

#include <atomic>

namespace quorvel {
namespace {

std::atomic<bool> g_readReported{false};

bool isKeptLine(QByteArray line)
{
    line = line.trimmed();
    if (line.isEmpty() || line.contains('='))
        return true;
    return line.startsWith('[') && line.endsWith(']');
}

} // namespace

QString AppSettings::filePath()
{
    return QSettings().fileName();
}

std::optional<QString> AppSettings::damage(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(bytes);
    if (utf8.hasError() || bytes.contains('\0'))
        return QStringLiteral("it holds bytes that are not text");
    qsizetype lineNumber = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        ++lineNumber;
        if (!isKeptLine(line))
            return QStringLiteral("line %1 is a comment or cannot be read").arg(lineNumber);
    }
    QSettings settings(path, QSettings::IniFormat);
    (void)settings.allKeys();
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("it cannot be parsed");
    return std::nullopt;
}

void AppSettings::reportReadProblems(const QSettings& settings)
{
    if (g_readReported.load())
        return;
    (void)settings.allKeys(); // the status is known once the file has been read
    if (settings.status() == QSettings::NoError || g_readReported.exchange(true))
        return;
    const auto reason = damage(settings.fileName()).value_or(QStringLiteral("it cannot be read"));
    AppLog::print(QStringLiteral("[Settings] Could not read all of %1: %2. Its readable values are used; "
                                 "quorvel will not rewrite it.")
                      .arg(settings.fileName(), reason));
}

std::optional<QString> AppSettings::store(const std::vector<std::pair<QString, QVariant>>& values)
{
    const QString path = filePath();
    if (const auto reason = damage(path))
        return QStringLiteral("%1 is left as it is, since %2").arg(path, *reason);
    QSettings settings;
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    settings.sync();
    // The file read cleanly, so any error now is the write's own.
    switch (settings.status()) {
    case QSettings::NoError: return std::nullopt;
    case QSettings::AccessError: return QStringLiteral("%1 is not writable").arg(path);
    case QSettings::FormatError: return QStringLiteral("%1 could not be written").arg(path);
    }
    return QStringLiteral("%1 could not be written").arg(path);
}

void AppSettings::resetReportsForTesting()
{
    g_readReported = false;
}

} // namespace quorvel
