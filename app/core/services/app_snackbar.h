#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace quorvel {

// The shared snackbar: a title and a message at the bottom of the window,
// one at a time (a new one replaces the one on screen). The shell's
// snackbar host registers itself as the messenger while it is on screen; it
// must offer an invokable show(title, message, durationMs, style).
class AppSnackbar : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* messenger READ messenger WRITE setMessenger NOTIFY messengerChanged)
public:
    static constexpr int kDurationMs = 3000;

    // "standard": light text on a dark card; "error": white on red;
    // "light": dark text on a white pill, without a title.
    enum class Style { standard, error, light };
    Q_ENUM(Style)

    static AppSnackbar& instance();

    QObject* messenger() const { return m_messenger; }
    void setMessenger(QObject* messenger);

    // Never throws: without a messenger the texts go to the log.
    Q_INVOKABLE void show(const QString& title, const QString& message);
    void show(const QString& title, const QString& message, int durationMs, Style style = Style::standard);

Q_SIGNALS:
    void messengerChanged();
    // Every request, shown or not (for observers such as tests).
    void requested(const QString& title, const QString& message);

private:
    AppSnackbar() = default;
    QPointer<QObject> m_messenger;
};

} // namespace quorvel
