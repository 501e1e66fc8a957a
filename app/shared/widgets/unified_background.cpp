/*
 * Paints the background as a single scene-graph rectangle node in the class's constant colour.
 */
#include "shared/widgets/unified_background.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

namespace quorvel {

UnifiedBackground::UnifiedBackground(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

QSGNode* UnifiedBackground::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    // The node is made once, coloured at creation; later updates only resize it to the item's
    // bounds.
    auto* fill = static_cast<QSGRectangleNode*>(node);
    if (!fill) {
        fill = window()->createRectangleNode();
        fill->setColor(color());
    }
    fill->setRect(boundingRect());
    return fill;
}

} // namespace quorvel

#include "moc_unified_background.cpp"
