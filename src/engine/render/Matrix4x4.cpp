/*
 * Builds and combines the transforms that take a vertex from model space to clip space. Vectors
 * are columns, so in a product the right-hand matrix acts first, as in projection * view * model.
 * The builders start from the identity and write only the entries that differ. Both projections
 * look down negative z and map the near plane to -1 and the far plane to 1.
 */
#include "engine/render/Matrix4x4.h"

#include <cmath>

namespace VellumEngine {

// Scales, then rotates, then moves. The quaternion must be of unit length. A quarter turn about z
// has z = w = 0.7071, so zz = wz = 0.5 and the first column becomes (0, s.x, 0): x turns to y.
Matrix4x4 Matrix4x4::TRS(const Vector3& p, const Quaternion& q, const Vector3& s) {
    Matrix4x4 r;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    r.at(0, 0) = (1 - 2 * (yy + zz)) * s.x;
    r.at(1, 0) = (2 * (xy + wz)) * s.x;
    r.at(2, 0) = (2 * (xz - wy)) * s.x;
    r.at(0, 1) = (2 * (xy - wz)) * s.y;
    r.at(1, 1) = (1 - 2 * (xx + zz)) * s.y;
    r.at(2, 1) = (2 * (yz + wx)) * s.y;
    r.at(0, 2) = (2 * (xz + wy)) * s.z;
    r.at(1, 2) = (2 * (yz - wx)) * s.z;
    r.at(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    r.at(0, 3) = p.x, r.at(1, 3) = p.y, r.at(2, 3) = p.z;
    return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& s) {
    Matrix4x4 r;
    r.at(0, 0) = s.x, r.at(1, 1) = s.y, r.at(2, 2) = s.z;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float l, float r, float b, float t, float n, float f) {
    Matrix4x4 o;
    o.at(0, 0) = 2 / (r - l);
    o.at(1, 1) = 2 / (t - b);
    o.at(2, 2) = -2 / (f - n);
    o.at(0, 3) = -(r + l) / (r - l);
    o.at(1, 3) = -(t + b) / (t - b);
    o.at(2, 3) = -(f + n) / (f - n);
    return o;
}

Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float n, float f) {
    Matrix4x4 p;
    // Half the vertical angle in radians is fov * pi / 360; 90 degrees gives tan 45 = 1, so c = 1.
    float c = 1.0f / std::tan(fov * 3.14159265f / 360.0f);
    p.at(0, 0) = c / aspect;
    p.at(1, 1) = c;
    p.at(2, 2) = -(f + n) / (f - n);
    p.at(2, 3) = -2 * f * n / (f - n);
    // Puts -z into w, so that the later divide shrinks what is farther away.
    p.at(3, 2) = -1;
    p.at(3, 3) = 0;
    return p;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(const Vector4& v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
            at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    Vector4 r = *this * Vector4{p.x, p.y, p.z, 1};
    // A w of 0 is taken as 1, which avoids dividing by zero.
    float w = r.w != 0 ? r.w : 1;
    return {r.x / w, r.y / w, r.z / w};
}

// The transpose undoes a rotation but not a scale: a factor of 2 would stay 2 instead of becoming
// 0.5.
Matrix4x4 Matrix4x4::RigidInverse() const {
    Matrix4x4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.at(i, j) = at(j, i);
    // Needs the transposed rotation already in r. With no rotation, a move by (3, 0, 0) becomes
    // (-3, 0, 0).
    for (int i = 0; i < 3; ++i) r.at(i, 3) = -(r.at(i, 0) * at(0, 3) + r.at(i, 1) * at(1, 3) + r.at(i, 2) * at(2, 3));
    return r;
}

}  // namespace VellumEngine
