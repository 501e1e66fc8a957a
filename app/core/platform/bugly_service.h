#pragma once

#include <QString>

namespace quorvel {

// The crash-reporter wrapper. No crash reporter runs on this platform; the
// service only says so.
class BuglyService {
public:
    virtual ~BuglyService() = default;
    static BuglyService& instance();
    virtual void init(const QString& channel) = 0;

protected:
    static BuglyService* createService();
};

class NoOpBuglyService final : public BuglyService {
public:
    explicit NoOpBuglyService(QString reason) : m_reason(std::move(reason)) {}
    void init(const QString& channel) override;
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

} // namespace quorvel
