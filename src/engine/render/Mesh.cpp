#include "engine/render/Mesh.h"

#include <algorithm>
#include <stdexcept>

#include "engine/render/GlFunctions.h"
#include "engine/render/GraphicsDevice.h"

namespace VellumEngine {

Mesh::Mesh() : Object("Mesh") {}
Mesh::~Mesh() { FreeBuffers(); }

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
void Mesh::SetTriangles(std::vector<std::uint32_t> t) {
    if (t.size() % 3 != 0) throw std::invalid_argument("Mesh: the triangle list length is not a multiple of 3");
    for (std::uint32_t i : t)
        if (i >= vertices_.size()) throw std::invalid_argument("Mesh: a triangle index is out of bounds");
    triangles_ = std::move(t);
    dirty_ = true;
}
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

std::shared_ptr<Mesh> Mesh::Primitive(PrimitiveType type) {
    auto mesh = std::make_shared<Mesh>();
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<std::uint32_t> t;
    // One face: four corners clockwise as seen from outside (lower left first, texture
    // coordinates (0, 0), (0, 1), (1, 1), (1, 0)), with its normal. The triangles go the
    // other way round: the view's flip of z makes them counter-clockwise, GL's front.
    auto face = [&](Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 normal) {
        auto base = std::uint32_t(v.size());
        v.insert(v.end(), {a, b, c, d});
        n.insert(n.end(), 4, normal);
        uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        t.insert(t.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    };
    if (type == PrimitiveType::Quad) {
        mesh->setName("Quad");
        face({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -1});
    } else if (type == PrimitiveType::Plane) {
        mesh->setName("Plane");
        face({-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {0, 1, 0});
    } else {
        mesh->setName("Cube");
        const float h = 0.5f;
        face({-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});  // front (-z)
        face({h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});       // back
        face({-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});  // left
        face({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});       // right
        face({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});       // top
        face({-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});  // bottom
    }
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(n));
    mesh->SetUVs(std::move(uv));
    mesh->SetTriangles(std::move(t));
    return mesh;
}

}  // namespace VellumEngine
