/*
 * Tracks one palette's lifecycle through idle, hydrating, ready and closed. The mark methods set
 * the state directly, with no ordering rule between them.
 */
#pragma once

#include <QObject>

namespace quorvel {

enum class PaletteSemanticKind { standard, special, deviceBasic };
enum class PaletteSessionLifecycle { idle, hydrating, ready, closed };

// The picker page's view of one wheel's palette: the wheel shows its scene
// only while its palette is ready.
class PaletteSessionVM : public QObject {
    Q_OBJECT
    Q_PROPERTY(int lifecycle READ lifecycleValue NOTIFY lifecycleChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY lifecycleChanged)

public:
    explicit PaletteSessionVM(PaletteSemanticKind kind, QObject* parent = nullptr) : QObject(parent), m_kind(kind) {}

    PaletteSemanticKind kind() const { return m_kind; }
    PaletteSessionLifecycle lifecycle() const { return m_lifecycle; }
    bool isReady() const { return m_lifecycle == PaletteSessionLifecycle::ready; }

    void markHydrating() { setLifecycle(PaletteSessionLifecycle::hydrating); }
    void markReady() { setLifecycle(PaletteSessionLifecycle::ready); }
    void markClosed() { setLifecycle(PaletteSessionLifecycle::closed); }

Q_SIGNALS:
    void lifecycleChanged();

private:
    // Exposed to QML as the enum's position: 0 idle, 1 hydrating, 2 ready, 3 closed.
    int lifecycleValue() const { return int(m_lifecycle); }
    void setLifecycle(PaletteSessionLifecycle lifecycle)
    {
        // Repeating the current state emits nothing, so both lifecycle and isReady notify only on
        // a change.
        if (m_lifecycle == lifecycle)
            return;
        m_lifecycle = lifecycle;
        Q_EMIT lifecycleChanged();
    }

    PaletteSemanticKind m_kind;
    PaletteSessionLifecycle m_lifecycle = PaletteSessionLifecycle::idle;
};

} // namespace quorvel
