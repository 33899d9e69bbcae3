/*
 * Checks transforms in a hierarchy: local against world positions under a moved, turned and scaled
 * parent, Euler angles set and read back, and lookups by name or slash path. Objects come from
 * GameObject::Create and are used through plain pointers that the tests never delete.
 */
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {
class TransformTest : public QuillTest::EngineFixture {};

// Compares each component with a tolerance, since rotations leave small rounding errors.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
}  // namespace

TEST_F(TransformTest, WorldAndLocalPositionsThroughTheHierarchy) {
    Transform* parent = GameObject::Create("parent")->transform();
    Transform* child = GameObject::Create("child")->transform();
    parent->setPosition({10, 0, 0});
    parent->setLocalEulerAngles({0, 90, 0});
    parent->setLocalScale({2, 2, 2});
    child->SetParent(parent, false);
    child->setLocalPosition({1, 0, 0});
    // Rotated 90 degrees around Y, scaled by 2: local +X lands on world -Z.
    ExpectNear(child->position(), {10, 0, -2});
    child->setPosition({10, 4, 0});
    // The offset from the parent is (0, 4, 0); the turn around Y leaves it alone and the scale of
    // 2 halves it.
    ExpectNear(child->localPosition(), {0, 2, 0});
    // Re-parenting keeps the world position unless told otherwise.
    child->SetParent(nullptr);
    ExpectNear(child->position(), {10, 4, 0});
    child->SetParent(parent, false);
    // Without a parent the local position equalled the world position (10, 4, 0), and passing
    // false carries those local numbers over unchanged.
    ExpectNear(child->localPosition(), {10, 4, 0});
}

TEST_F(TransformTest, EulerAnglesRoundTrip) {
    // The row with 89 comes close to a pitch of 90 degrees, where different Euler angles describe
    // the same rotation.
    const Vector3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {350, 200, 10}, {89, 10, 0}};
    Transform* t = GameObject::Create("t")->transform();
    for (const Vector3& e : cases) {
        t->setLocalEulerAngles(e);
        // The angles read back may differ from those set, so both are turned into quaternions and
        // the rotations compared.
        Quaternion back = Quaternion::Euler(t->localEulerAngles());
        Quaternion q = Quaternion::Euler(e);
        // The same rotation (q and -q are one rotation).
        float dot = q.x * back.x + q.y * back.y + q.z * back.z + q.w * back.w;
        EXPECT_NEAR(std::abs(dot), 1.0f, 1e-4f) << e.x << "," << e.y << "," << e.z;
    }
    Transform* parent = GameObject::Create("p")->transform();
    t->SetParent(parent, false);
    parent->setLocalEulerAngles({0, 30, 0});
    t->setLocalEulerAngles({0, 15, 0});
    // Both turns are around Y, so they simply add up: 30 + 15 = 45.
    ExpectNear(t->eulerAngles(), {0, 45, 0});
}

TEST_F(TransformTest, FindBySlashPathAndSceneLookups) {
    GameObject* root = GameObject::Create("root");
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    a->transform()->SetParent(root->transform());
    b->transform()->SetParent(a->transform());
    EXPECT_EQ(root->transform()->Find("a/b"), b->transform());
    EXPECT_EQ(root->transform()->Find("a/missing"), nullptr);
    EXPECT_EQ(root->transform()->Find("b"), nullptr);  // only direct children by name
    EXPECT_EQ(GameObject::Find("b"), b);
    EXPECT_EQ(GameObject::Find("root/a/b"), b);
    EXPECT_EQ(GameObject::Find("/a"), nullptr);  // "a" is not a root object
    // Switching a off hides b as well, although b's own flag stays set.
    a->SetActive(false);
    EXPECT_EQ(GameObject::Find("b"), nullptr);  // Find sees active objects only
    EXPECT_FALSE(b->activeInHierarchy());
    EXPECT_TRUE(b->activeSelf());
    // No cycles.
    root->transform()->SetParent(b->transform());
    // Moving root under its own grandchild is refused without an error, and root stays without a
    // parent.
    EXPECT_EQ(root->transform()->parent(), nullptr);
}
