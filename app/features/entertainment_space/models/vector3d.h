#pragma once

#include <cmath>

namespace quorvel {

// A point or movement in the normalised room: x and y on the floor, z the
// height, each room coordinate within [-1, 1].
struct Vector3D {
    double x = 0;
    double y = 0;
    double z = 0;

    Vector3D operator+(const Vector3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3D operator-(const Vector3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3D scale(double factor) const { return {x * factor, y * factor, z * factor}; }
    Vector3D cross(const Vector3D& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    // The zero vector stays zero.
    Vector3D normalized() const
    {
        const double l = length();
        return l == 0 ? Vector3D{} : Vector3D{x / l, y / l, z / l};
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    bool operator==(const Vector3D&) const = default;
};

}  // namespace quorvel
