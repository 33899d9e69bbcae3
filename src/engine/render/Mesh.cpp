#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"

namespace VellumEngine {

Mesh::Mesh() : Object("Mesh") {}
Mesh::~Mesh() { FreeBuffers(); }

// Runs both on destruction of the object and from the destructor; zeroing the names makes the
// second call do nothing. dirty_ is set because new buffers would start empty.
void Mesh::FreeBuffers() {
    GraphicsDevice& d = GraphicsDevice::Instance();
    if (array_) d.DeleteVertexArray(array_);
    if (vertexBuffer_) d.DeleteBuffer(vertexBuffer_);
    if (indexBuffer_) d.DeleteBuffer(indexBuffer_);
    array_ = vertexBuffer_ = indexBuffer_ = 0;
    dirty_ = true;
}

void Mesh::SetVertices(std::vector<Vector3> v) {
    vertices_ = std::move(v);
    // Starting from the first vertex rather than zero keeps the origin out of the bounds: x values
    // 5 and 7 give 5 to 7, not 0 to 7. An empty list gives zero bounds.
    min_ = max_ = vertices_.empty() ? Vector3{} : vertices_[0];
    for (const Vector3& p : vertices_) {
        min_ = {std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z)};
        max_ = {std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z)};
    }
    dirty_ = true;
}
void Mesh::SetUVs(std::vector<Vector2> uv) { uv_ = std::move(uv), dirty_ = true; }
void Mesh::SetColors(std::vector<Color> c) { colors_ = std::move(c), dirty_ = true; }
void Mesh::SetNormals(std::vector<Vector3> n) { normals_ = std::move(n), dirty_ = true; }
// Both checks come before the assignment, so a refused list leaves the old triangles in place. An
// empty list is accepted.
void Mesh::SetTriangles(std::vector<std::uint32_t> t) {
    if (t.size() % 3 != 0) throw std::invalid_argument("Mesh: the triangle list length is not a multiple of 3");
    for (std::uint32_t i : t)
        if (i >= vertices_.size()) throw std::invalid_argument("Mesh: a triangle index is out of bounds");
    triangles_ = std::move(t);
    dirty_ = true;
}
// The GL buffers stay for reuse. With no triangles Draw returns early, so the upload waits until
// there are some again.
void Mesh::Clear() {
    vertices_.clear(), uv_.clear(), colors_.clear(), normals_.clear(), triangles_.clear();
    min_ = max_ = {};
    dirty_ = true;
}

void Mesh::Draw() {
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available() || triangles_.empty()) return;
    if (!array_) {
        array_ = device.NewVertexArray();
        vertexBuffer_ = device.NewBuffer();
        indexBuffer_ = device.NewBuffer();
        glBindVertexArray(array_);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        GraphicsDevice::SetVertexLayout();
    }
    glBindVertexArray(array_);
    if (dirty_) {
        std::vector<Vertex> packed(vertices_.size());
        for (size_t i = 0; i < packed.size(); ++i) {
            packed[i].position = vertices_[i];
            if (i < uv_.size()) packed[i].uv = uv_[i];
            if (i < colors_.size()) packed[i].color = colors_[i];
            if (i < normals_.size()) packed[i].normal = normals_[i];
        }
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(packed.size() * sizeof(Vertex)), packed.data(), GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(triangles_.size() * sizeof(std::uint32_t)), triangles_.data(),
                     GL_STATIC_DRAW);
        dirty_ = false;
    }
    glDrawElements(GL_TRIANGLES, GLsizei(triangles_.size()), GL_UNSIGNED_INT, nullptr);
    device.CountDrawCall();
}

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr int kAround = 24;      // segments around the y axis of the round primitives
constexpr int kHalfRings = 8;    // rings over a half sphere

// The primitives' triangles, wound as GL's front faces once the view flips z: seen from
// outside they go clockwise (the cross product of their edges points inwards).
class PrimitiveBuilder {
public:
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<std::uint32_t> t;

    std::uint32_t Vertex(Vector3 position, Vector3 normal, Vector2 texture) {
        v.push_back(position);
        n.push_back(normal);
        uv.push_back(texture);
        return std::uint32_t(v.size() - 1);
    }
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        Vector3 e1 = v[b] - v[a], e2 = v[c] - v[a];
        Vector3 cross{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        Vector3 outward = n[a] + n[b] + n[c];
        float d = cross.x * outward.x + cross.y * outward.y + cross.z * outward.z;
        if (d > 0) std::swap(b, c);
        if (d != 0) t.insert(t.end(), {a, b, c});  // a degenerate triangle (at a pole) is left out
    }
    // One face: four corners, lower left first, texture coordinates (0, 0), (0, 1), (1, 1), (1, 0).
    void Face(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 normal) {
        std::uint32_t i = Vertex(a, normal, {0, 0}), j = Vertex(b, normal, {0, 1});
        std::uint32_t k = Vertex(c, normal, {1, 1}), l = Vertex(d, normal, {1, 0});
        Triangle(i, k, j);
        Triangle(i, l, k);
    }
    // Rings around the y axis joined in order: each ring is (centre height, polar angle of
    // its normal, radius scale), kAround + 1 vertices with the seam doubled for the texture.
    struct Ring {
        float y, theta;
        float v;
    };
    void Rings(const std::vector<Ring>& rings, float radius) {
        std::uint32_t first = std::uint32_t(v.size());
        for (const Ring& r : rings)
            for (int i = 0; i <= kAround; ++i) {
                float phi = 2 * kPi * float(i) / kAround;
                Vector3 normal{std::sin(r.theta) * std::cos(phi), std::cos(r.theta), std::sin(r.theta) * std::sin(phi)};
                Vertex({normal.x * radius, r.y + normal.y * radius, normal.z * radius}, normal, {float(i) / kAround, r.v});
            }
        for (size_t j = 0; j + 1 < rings.size(); ++j)
            for (int i = 0; i < kAround; ++i) {
                std::uint32_t a = first + std::uint32_t(j * (kAround + 1) + size_t(i)), b = a + 1;
                std::uint32_t c = a + kAround + 1, d = c + 1;
                Triangle(a, b, d);
                Triangle(a, d, c);
            }
    }
    // A flat disc at height y facing up (+1) or down (-1).
    void Cap(float y, float facing, float radius) {
        std::uint32_t centre = Vertex({0, y, 0}, {0, facing, 0}, {0.5f, 0.5f});
        for (int i = 0; i <= kAround; ++i) {
            float phi = 2 * kPi * float(i) / kAround;
            Vertex({std::cos(phi) * radius, y, std::sin(phi) * radius}, {0, facing, 0},
                   {0.5f + std::cos(phi) * 0.5f, 0.5f + std::sin(phi) * 0.5f});
        }
        for (int i = 0; i < kAround; ++i) Triangle(centre, centre + 1 + std::uint32_t(i), centre + 2 + std::uint32_t(i));
    }
};
}  // namespace

std::shared_ptr<Mesh> Mesh::Primitive(PrimitiveType type) {
    auto mesh = std::make_shared<Mesh>();
    PrimitiveBuilder p;
    if (type == PrimitiveType::Quad) {
        mesh->setName("Quad");
        p.Face({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -1});
    } else if (type == PrimitiveType::Plane) {
        mesh->setName("Plane");
        p.Face({-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {0, 1, 0});
    } else if (type == PrimitiveType::Sphere) {
        mesh->setName("Sphere");
        std::vector<PrimitiveBuilder::Ring> rings;
        for (int j = 0; j <= 2 * kHalfRings; ++j) {
            float f = float(j) / (2 * kHalfRings);
            rings.push_back({0, kPi * f, 1 - f});
        }
        p.Rings(rings, 0.5f);
    } else if (type == PrimitiveType::Capsule) {
        // Two half spheres of radius 0.5 around y = ±0.5, joined by the side between them.
        mesh->setName("Capsule");
        std::vector<PrimitiveBuilder::Ring> rings;
        for (int j = 0; j <= kHalfRings; ++j) {
            float theta = kPi * 0.5f * float(j) / kHalfRings;
            rings.push_back({0.5f, theta, (0.5f + 0.5f * std::cos(theta) + 1) / 2});
        }
        for (int j = 0; j <= kHalfRings; ++j) {
            float theta = kPi * 0.5f * (1 + float(j) / kHalfRings);
            rings.push_back({-0.5f, theta, (-0.5f + 0.5f * std::cos(theta) + 1) / 2});
        }
        p.Rings(rings, 0.5f);
    } else if (type == PrimitiveType::Cylinder) {
        // Radius 0.5 from y = -1 to 1, with flat caps.
        mesh->setName("Cylinder");
        p.Rings({{1, kPi / 2, 1}, {-1, kPi / 2, 0}}, 0.5f);
        p.Cap(1, 1, 0.5f);
        p.Cap(-1, -1, 0.5f);
    } else {
        mesh->setName("Cube");
        const float h = 0.5f;
        p.Face({-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});  // front (-z)
        p.Face({h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});       // back
        p.Face({-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});  // left
        p.Face({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});       // right
        p.Face({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});       // top
        p.Face({-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});  // bottom
    }
    mesh->SetVertices(std::move(p.v));
    mesh->SetNormals(std::move(p.n));
    mesh->SetUVs(std::move(p.uv));
    mesh->SetTriangles(std::move(p.t));
    return mesh;
}

}  // namespace VellumEngine
