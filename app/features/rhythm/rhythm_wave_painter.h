#pragma once

#include <QQuickPaintedItem>

namespace quorvel {

// The sensitivity option's wave: a sine under a half-sine envelope, its
// amplitude and cycles by level, drawn as a glow and a line.
class RhythmWavePainter : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
public:
    explicit RhythmWavePainter(QQuickItem* parent = nullptr);

    int level() const { return m_level; }
    void setLevel(int level);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void levelChanged();
    void selectedChanged();

private:
    int m_level = 1;
    bool m_selected = false;
};

}  // namespace quorvel
