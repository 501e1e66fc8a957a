#pragma once

#include <QObject>
#include <QPointer>

namespace quorvel {

class Timer;

// A QML timer on the clock seam, so that tests drive the home tab's delays
// and tickers through their manual clock.
class ClockTicker : public QObject {
    Q_OBJECT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool repeat READ repeat WRITE setRepeat NOTIFY repeatChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

public:
    explicit ClockTicker(QObject* parent = nullptr);
    ~ClockTicker() override;

    int interval() const { return m_interval; }
    void setInterval(int interval);
    bool repeat() const { return m_repeat; }
    void setRepeat(bool repeat);
    bool running() const { return m_running; }
    void setRunning(bool running);
    Q_INVOKABLE void restart();
    Q_INVOKABLE void stop() { setRunning(false); }

Q_SIGNALS:
    void triggered();
    void intervalChanged();
    void repeatChanged();
    void runningChanged();

private:
    void onTimeout();

    Timer* m_timer = nullptr;
    int m_interval = 1000;
    bool m_repeat = false;
    bool m_running = false;
};

} // namespace quorvel
