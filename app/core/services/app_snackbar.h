#pragma once

#include "core/services/message_host_slot.h"

#include <QString>

namespace quorvel {

// The shared snackbar: a title and a message at the bottom of the window,
// one at a time (a new one replaces the one on screen). The shell's
// snackbar host registers itself as the messenger while it is on screen; it
// must offer an invokable show(title, message, durationMs, style).
class AppSnackbar : public MessageHostSlot {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 3000;

    // "standard": light text on a dark card; "error": white on red;
    // "light": dark text on a white pill, without a title; "tip": amber text
    // on a dark card at the top of the window, clear of the bottom sheets'
    // buttons.
    enum class Style { standard, error, light, tip };
    Q_ENUM(Style)

    static AppSnackbar& instance();

    // Never throws: without a messenger the texts go to the log.
    Q_INVOKABLE void show(const QString& title, const QString& message);
    void show(const QString& title, const QString& message, int durationMs, Style style = Style::standard);
    // An error card titled "Error" in the user's language, for a failure
    // the user's action met (a refused write, a step that could not run).
    void showError(const QString& message);

Q_SIGNALS:
    // Every request, shown or not (for observers such as tests).
    void requested(const QString& title, const QString& message);

private:
    AppSnackbar() = default;
};

} // namespace quorvel
