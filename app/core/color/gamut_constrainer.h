#pragma once

#include <QPointF>

#include <array>

namespace quorvel {

// The lights' colour gamut in CIE xy: a triangle of red, green and blue
// corners. Colours outside it are pulled onto its nearest edge before they are
// stored or sent.
class GamutConstrainer {
public:
    using Triangle = std::array<QPointF, 3>; // red, green, blue

    static constexpr Triangle kDefaultTriangle{{{0.6915, 0.3038}, {0.17, 0.7}, {0.1532, 0.0475}}};

    explicit GamutConstrainer(const Triangle& triangle = kDefaultTriangle) : m_triangle(triangle) {}

    const Triangle& triangle() const { return m_triangle; }

    // Inside or on the triangle; a coordinate that is not a number is outside.
    bool isInGamut(QPointF p) const;
    // p itself when inside, else the closest point of the boundary (ties go to
    // the earlier edge: red-green, green-blue, blue-red).
    QPointF constrain(QPointF p) const;

private:
    Triangle m_triangle;
};

} // namespace quorvel
