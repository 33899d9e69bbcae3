#pragma once
#include "engine/Math.h"
#include "engine/Quaternion.h"

namespace VellumEngine {

// A 4 x 4 matrix in column-major order, as GLSL takes it.
struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 identity() { return {}; }
    static Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    static Matrix4x4 Scale(const Vector3& scale);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar);

    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }
    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector3 MultiplyPoint(const Vector3& p) const;  // with the perspective divide
    Vector4 operator*(const Vector4& v) const;
    // Inverse of a rigid transform (rotation and translation only).
    Matrix4x4 RigidInverse() const;
};

}  // namespace VellumEngine
