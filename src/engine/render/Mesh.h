#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace VellumEngine {

enum class PrimitiveType { Sphere = 0, Capsule = 1, Cylinder = 2, Cube = 3, Plane = 4, Quad = 5 };

// Triangles with positions and optional texture coordinates, colours and normals. The GL
// buffers follow the CPU arrays on the next draw after a change.
class Mesh : public Object {
public:
    Mesh();
    ~Mesh() override;

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<Vector2>& uv() const { return uv_; }
    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<Vector3>& normals() const { return normals_; }
    const std::vector<std::uint32_t>& triangles() const { return triangles_; }
    void SetVertices(std::vector<Vector3> v);
    void SetUVs(std::vector<Vector2> uv);
    void SetColors(std::vector<Color> c);
    void SetNormals(std::vector<Vector3> n);
    // Indices into the vertices, three a triangle; out-of-range indices are refused.
    void SetTriangles(std::vector<std::uint32_t> t);
    void Clear();

    // Axis-aligned bounds of the vertices, in the mesh's own space.
    Vector3 boundsMin() const { return min_; }
    Vector3 boundsMax() const { return max_; }

    // Draws the triangles with the material pass in use.
    void Draw();

    // The engine's primitive shapes, each named after its kind: quad (1 x 1 in XY, facing
    // -z), plane (10 x 10 in XZ, facing up), cube (1 x 1 x 1), sphere (diameter 1), capsule
    // (radius 0.5, 2 high along y), cylinder (radius 0.5, 2 high along y, flat caps); all
    // with normals and texture coordinates. Values outside the kinds give a cube.
    static std::shared_ptr<Mesh> Primitive(PrimitiveType type);

protected:
    void OnDestroyed() override { FreeBuffers(); }

private:
    void FreeBuffers();
    std::vector<Vector3> vertices_;
    std::vector<Vector2> uv_;
    std::vector<Color> colors_;
    std::vector<Vector3> normals_;
    std::vector<std::uint32_t> triangles_;
    Vector3 min_, max_;
    bool dirty_ = true;
    unsigned array_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
};

}  // namespace VellumEngine
