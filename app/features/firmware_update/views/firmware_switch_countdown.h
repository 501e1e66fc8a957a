#pragma once

#include <QObject>
#include <QPointer>

namespace quorvel {

class Timer;

// The firmware-switch dialog's 40 seconds, counted in whole seconds on the
// process clock. `finished` comes once, at the end, unless stopped before.
class FirmwareSwitchCountdown : public QObject {
    Q_OBJECT
    Q_PROPERTY(int elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(int total READ total CONSTANT)
public:
    static constexpr int kTotalSeconds = 40;

    explicit FirmwareSwitchCountdown(QObject* parent = nullptr);
    ~FirmwareSwitchCountdown() override;

    int elapsed() const { return m_elapsed; }
    int total() const { return kTotalSeconds; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void elapsedChanged();
    void finished();

private:
    QPointer<Timer> m_timer;
    int m_elapsed = 0;
};

} // namespace quorvel
