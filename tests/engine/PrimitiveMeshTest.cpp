// The primitive shapes: their meshes (size, normals, texture coordinates, winding), names
// and colliders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {

class PrimitiveMeshTest : public QuillTest::EngineFixture {};

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

TEST_F(PrimitiveMeshTest, EveryKindHasItsNameSizeNormalsTextureCoordinatesAndCollider) {
    struct Case {
        PrimitiveType type;
        const char* name;
        Vector3 min, max;
        const char* collider;
    };
    const Case cases[] = {
        {PrimitiveType::Sphere, "Sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, "sphere"},
        {PrimitiveType::Capsule, "Capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, "capsule"},
        {PrimitiveType::Cylinder, "Cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, "capsule"},
        {PrimitiveType::Cube, "Cube", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, "box"},
        {PrimitiveType::Plane, "Plane", {-5, 0, -5}, {5, 0, 5}, "box"},
        {PrimitiveType::Quad, "Quad", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, "box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* go = MeshRenderer::CreatePrimitive(c.type);
        EXPECT_EQ(go->name(), c.name);
        ASSERT_TRUE(go->GetComponent<MeshRenderer>());
        Mesh& mesh = *go->GetComponent<MeshFilter>()->mesh;
        EXPECT_EQ(mesh.name(), c.name);
        for (float Vector3::*axis : {&Vector3::x, &Vector3::y, &Vector3::z}) {
            EXPECT_NEAR(mesh.boundsMin().*axis, c.min.*axis, 1e-5);
            EXPECT_NEAR(mesh.boundsMax().*axis, c.max.*axis, 1e-5);
        }
        const auto& v = mesh.vertices();
        ASSERT_EQ(mesh.normals().size(), v.size());
        ASSERT_EQ(mesh.uv().size(), v.size());
        ASSERT_FALSE(mesh.triangles().empty());
        for (size_t i = 0; i < v.size(); ++i) {
            const Vector3& n = mesh.normals()[i];
            EXPECT_NEAR(Dot(n, n), 1, 1e-4) << "normal " << i;
            EXPECT_GE(mesh.uv()[i].x, 0);
            EXPECT_LE(mesh.uv()[i].x, 1);
            EXPECT_GE(mesh.uv()[i].y, 0);
            EXPECT_LE(mesh.uv()[i].y, 1);
        }
        // Every triangle is wound as the cube's are: its edges' cross product points inwards.
        const auto& t = mesh.triangles();
        for (size_t k = 0; k < t.size(); k += 3) {
            Vector3 a = v[t[k]], b = v[t[k + 1]], d = v[t[k + 2]];
            Vector3 outward = mesh.normals()[t[k]] + mesh.normals()[t[k + 1]] + mesh.normals()[t[k + 2]];
            ASSERT_LT(Dot(Cross(b - a, d - a), outward), 0) << "triangle " << k / 3;
        }

        auto* collider = go->GetComponent<Collider>();
        ASSERT_TRUE(collider);
        EXPECT_FALSE(collider->isTrigger());
        std::string kind = dynamic_cast<SphereCollider*>(collider)    ? "sphere"
                           : dynamic_cast<CapsuleCollider*>(collider) ? "capsule"
                           : dynamic_cast<BoxCollider*>(collider)     ? "box"
                                                                      : "?";
        EXPECT_EQ(kind, c.collider);
        if (auto* s = dynamic_cast<SphereCollider*>(collider)) {
            EXPECT_FLOAT_EQ(s->radius(), 0.5f);
        }
        if (auto* capsule = dynamic_cast<CapsuleCollider*>(collider)) {
            EXPECT_FLOAT_EQ(capsule->radius(), 0.5f);
            EXPECT_FLOAT_EQ(capsule->height(), 2);
            EXPECT_EQ(capsule->direction(), 1);
        }
        if (c.type == PrimitiveType::Cube) {
            EXPECT_EQ(static_cast<BoxCollider*>(collider)->size(), (Vector3{1, 1, 1}));
        }
        // The collider holds the mesh's surface: a point just inside the mesh is inside it.
        EXPECT_TRUE(collider->ContainsPoint(c.type == PrimitiveType::Quad ? Vector3{0.4f, 0.4f, 0} : Vector3{0, c.max.y * 0.99f, 0}));
    }
}

}  // namespace
