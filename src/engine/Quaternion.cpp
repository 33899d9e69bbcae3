#include "engine/Quaternion.h"

#include <cmath>

namespace VellumEngine {
namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

Quaternion AxisAngle(double ax, double ay, double az, double degrees) {
    double half = degrees * kDegToRad * 0.5;
    double s = std::sin(half);
    return {float(ax * s), float(ay * s), float(az * s), float(std::cos(half))};
}

float NormalizeDegrees(double d) {
    d = std::fmod(d, 360.0);
    if (d < 0) d += 360.0;
    if (d >= 359.9995) d = 0;  // keep tiny negative round-off from showing as 360
    return float(d);
}
}  // namespace

Quaternion Quaternion::Euler(const Vector3& e) {
    // Z first, then X, then Y: q = qy * qx * qz.
    return AxisAngle(0, 1, 0, e.y) * AxisAngle(1, 0, 0, e.x) * AxisAngle(0, 0, 1, e.z);
}

Quaternion Quaternion::operator*(const Quaternion& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w,
            w * o.w - x * o.x - y * o.y - z * o.z};
}

Vector3 Quaternion::operator*(const Vector3& v) const {
    // v' = q v q^-1, expanded.
    double qx = x, qy = y, qz = z, qw = w;
    double tx = 2 * (qy * v.z - qz * v.y);
    double ty = 2 * (qz * v.x - qx * v.z);
    double tz = 2 * (qx * v.y - qy * v.x);
    return {float(v.x + qw * tx + (qy * tz - qz * ty)),
            float(v.y + qw * ty + (qz * tx - qx * tz)),
            float(v.z + qw * tz + (qx * ty - qy * tx))};
}

Vector3 Quaternion::eulerAngles() const {
    // Inverse of Euler(): rotation matrix of qy*qx*qz, read back as (x, y, z).
    double qx = x, qy = y, qz = z, qw = w;
    double sinX = 2 * (qw * qx - qy * qz);
    sinX = std::fmax(-1.0, std::fmin(1.0, sinX));
    double ex, ey, ez;
    if (std::fabs(sinX) > 0.99999) {  // gimbal lock: fold Z into Y
        ex = std::asin(sinX);
        ey = std::atan2(-2 * (qx * qz - qw * qy), 1 - 2 * (qy * qy + qz * qz));
        ez = 0;
    } else {
        ex = std::asin(sinX);
        ey = std::atan2(2 * (qx * qz + qw * qy), 1 - 2 * (qx * qx + qy * qy));
        ez = std::atan2(2 * (qx * qy + qw * qz), 1 - 2 * (qx * qx + qz * qz));
    }
    return {NormalizeDegrees(ex / kDegToRad), NormalizeDegrees(ey / kDegToRad), NormalizeDegrees(ez / kDegToRad)};
}

}  // namespace VellumEngine
