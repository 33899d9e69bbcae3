#include "app/DemoScene.h"

#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "fx/FloatAni.h"
#include "fx/RollControl.h"
#include "fx/Rotate.h"

namespace Quillbase {

using namespace VellumEngine;

namespace {
GameObject* Child(GameObject& root, const char* name, Vector3 position) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(root.transform(), false);
    go->transform()->setLocalPosition(position);
    return go;
}

BoxCollider* Box(GameObject* go, Vector3 size) {
    auto* box = go->AddComponent<BoxCollider>();
    box->setSize(size);
    return box;
}
}  // namespace

void DemoScene::Register() {
    Resources::Register(kPlaygroundPath, [](GameObject& root) {
        Box(Child(root, "Floor", {0, -0.5f, 0}), {30, 1, 30});

        Child(root, "FloatingProp", {-4, 1, 0})->AddComponent<FloatAni>();
        auto* spin = Child(root, "RotatingProp", {4, 1, 0})->AddComponent<Rotate>();
        spin->_RotateSpeed = {0, 90, 0};

        GameObject* platform = Child(root, "Platform", {0, 0.25f, -6});
        Box(platform, {2, 0.5f, 2});
        platform->AddComponent<Rigidbody>()->setIsKinematic(true);
        auto* roll = platform->AddComponent<RollControl>();
        roll->distance = 8;
        roll->bornPercent = 0.5f;

        Box(Child(root, "Water", {0, 0, 8}), {10, 0.1f, 6})->setIsTrigger(true);

        // The ball falls through the trigger onto the floor.
        Box(Child(root, "TriggerZone", {0, 2, 0}), {3, 1, 3})->setIsTrigger(true);
        GameObject* ball = Child(root, "Ball", {0, 5, 0});
        ball->AddComponent<SphereCollider>()->setRadius(0.5f);
        ball->AddComponent<Rigidbody>();

        // Sparks burst towards the wall once a second.
        Box(Child(root, "Wall", {10, 2, 0}), {1, 4, 6});
        GameObject* sparks = Child(root, "Sparks", {6, 2, 0});
        sparks->transform()->setLocalEulerAngles({0, 90, 0});
        auto* ps = sparks->AddComponent<ParticleSystem>();
        ps->main.duration = 1;
        ps->main.startSpeed = 8;
        ps->main.startLifetime = 2;
        ps->main.startSize = 0.2f;
        ps->main.startColor = {1, 0.8f, 0.3f, 1};
        ps->main.simulationSpace = ParticleSimulationSpace::World;
        ps->emission.rateOverTime = 0;
        ps->emission.bursts = {{0.1f, 30}};
        ps->shape.angle = 10;
        ps->shape.radius = 0.1f;
        ps->collision.enabled = true;
        ps->collision.bounce = 0.3f;
    });
}

}  // namespace Quillbase
