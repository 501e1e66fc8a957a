#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::test {

// How many of the lines hold the fragment.
int countContaining(const QStringList& lines, const QString& fragment);

// The log lines written while it lives. The console stays quiet meanwhile:
// what a test looks at is in `lines`.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int count(const QString& fragment) const { return countContaining(lines, fragment); }
    bool contains(const QString& fragment) const { return count(fragment) > 0; }

    QStringList lines;

private:
    int m_handle;
};

} // namespace quorvel::test
