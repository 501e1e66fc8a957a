/*
 * Declares the page-background item with a single background type and a fixed colour, both exposed
 * as constant properties.
 */
#pragma once

#include <QQuickItem>

namespace quorvel {

// The plain page background: its area filled with #252628, children on top.
class UnifiedBackground : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(BackgroundType type MEMBER m_type CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)

public:
    // standard is the only value, so type never varies.
    enum class BackgroundType { standard = 0 };
    Q_ENUM(BackgroundType)

    static constexpr QRgb kColor = 0xFF252628;

    explicit UnifiedBackground(QQuickItem* parent = nullptr);
    QColor color() const { return QColor::fromRgba(kColor); }

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    BackgroundType m_type = BackgroundType::standard;
};

} // namespace quorvel
