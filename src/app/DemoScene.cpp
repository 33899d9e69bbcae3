#include "app/DemoScene.h"

#include <memory>

#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "fx/CreateReflection.h"
#include "fx/FloatAni.h"
#include "fx/RollControl.h"
#include "fx/Rotate.h"

namespace Quillbase {

using namespace VellumEngine;

namespace {
// Layers are bit numbers, not masks: they go on a GameObject as they are and are shifted when the
// reflection mask is built.
constexpr int kWaterLayer = 4;
constexpr int kGroundLayer = 8;  // not mirrored: the reflection camera sits below it

// Position and scale are local to the root, so the pieces keep their arrangement wherever the root
// stands. The object is returned so that calls can be chained.
GameObject* Place(GameObject& root, GameObject* go, const char* name, Vector3 position, Vector3 scale = {1, 1, 1}) {
    go->setName(name);
    go->transform()->SetParent(root.transform(), false);
    go->transform()->setLocalPosition(position);
    go->transform()->setLocalScale(scale);
    return go;
}

// A shape drawn with the demo's lit shader in one colour.
GameObject* Shape(GameObject& root, PrimitiveType type, const char* name, Vector3 position, Vector3 scale, Color colour) {
    // A new material is made on each call, so colouring one shape leaves the others alone. No
    // collider is added here; solid pieces pass through Box as well.
    GameObject* go = Place(root, MeshRenderer::CreatePrimitive(type), name, position, scale);
    auto material = std::make_shared<Material>(Shader::Find("Demo/Lit"));
    material->setColor(colour);
    go->GetComponent<MeshRenderer>()->sharedMaterial = material;
    return go;
}

// The primitive's own box collider, or a new one on an empty object.
BoxCollider* Box(GameObject* go, Vector3 size = {1, 1, 1}) {
    auto* box = go->GetComponent<BoxCollider>();
    if (!box) box = go->AddComponent<BoxCollider>();
    box->setSize(size);
    return box;
}
}  // namespace

void DemoScene::Register() {
    Resources::Register(kPlaygroundPath, [](GameObject& root) {
        // Its own camera, drawn as an inset in the lower right corner over the main camera's view.
        GameObject* eye = Place(root, GameObject::Create("Playground Camera"), "Playground Camera", {0, 7, -13});
        eye->transform()->setLocalEulerAngles({24, 0, 0});
        auto* camera = eye->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = {0.55f, 0.7f, 0.85f, 1};
        camera->fieldOfView = 50;
        camera->rect = {0.56f, 0.04f, 0.42f, 0.42f};
        camera->depth = 1;

        GameObject* floor = Shape(root, PrimitiveType::Cube, "Floor", {0, -0.5f, 2}, {30, 1, 26}, {0.45f, 0.5f, 0.4f, 1});
        floor->layer = kGroundLayer;
        Box(floor);

        Shape(root, PrimitiveType::Cube, "FloatingProp", {-5, 1, 9}, {1, 1, 1}, {0.9f, 0.6f, 0.2f, 1})->AddComponent<FloatAni>();
        auto* spin = Shape(root, PrimitiveType::Cube, "RotatingProp", {-2, 1, 9}, {1.2f, 1.2f, 1.2f}, {0.7f, 0.3f, 0.8f, 1})
                         ->AddComponent<Rotate>();
        spin->_RotateSpeed = {0, 90, 0};

        GameObject* platform = Shape(root, PrimitiveType::Cube, "Platform", {0, 0.25f, -3}, {2, 0.5f, 2}, {0.3f, 0.6f, 0.9f, 1});
        Box(platform);
        platform->AddComponent<Rigidbody>()->setIsKinematic(true);
        auto* roll = platform->AddComponent<RollControl>();
        roll->distance = 8;
        roll->bornPercent = 0.5f;

        // A pool in the middle, mirroring what stands behind it (not itself, not the ground).
        GameObject* water = Shape(root, PrimitiveType::Plane, "Water", {0, 0.02f, 4}, {1.6f, 1, 0.6f}, {1, 1, 1, 1});
        water->layer = kWaterLayer;
        water->GetComponent<MeshRenderer>()->sharedMaterial = std::make_shared<Material>(Shader::Find("Demo/Water"));
        auto* reflection = water->AddComponent<CreateReflection>();
        reflection->rCameraMask = ~((1 << kWaterLayer) | (1 << kGroundLayer));
        reflection->sceneCamera = camera;

        // The ball falls through the trigger onto the floor.
        GameObject* zone = Place(root, GameObject::Create("TriggerZone"), "TriggerZone", {2, 2, 9});
        Box(zone, {3, 1, 3})->setIsTrigger(true);
        GameObject* ball = Shape(root, PrimitiveType::Sphere, "Ball", {2, 5, 9}, {1, 1, 1}, {0.9f, 0.2f, 0.2f, 1});
        ball->AddComponent<Rigidbody>();  // on the sphere's own collider

        // Sparks burst towards the wall once a second.
        Box(Shape(root, PrimitiveType::Cube, "Wall", {10, 2, 8}, {1, 4, 6}, {0.6f, 0.6f, 0.65f, 1}));
        GameObject* sparks = Place(root, GameObject::Create("Sparks"), "Sparks", {6, 2, 8});
        sparks->transform()->setLocalEulerAngles({0, 90, 0});
        auto* ps = sparks->AddComponent<ParticleSystem>();
        ps->main.duration = 1;
        ps->main.startSpeed = 8;
        ps->main.startLifetime = 2;
        ps->main.startSize = 0.25f;
        ps->main.startColor = {1, 0.85f, 0.3f, 1};
        ps->main.gravityModifier = 0.3f;
        ps->main.simulationSpace = ParticleSimulationSpace::World;
        ps->emission.rateOverTime = 0;
        ps->emission.bursts = {{0.1f, 30}};
        ps->shape.angle = 12;
        ps->shape.radius = 0.1f;
        ps->collision.enabled = true;
        ps->collision.bounce = 0.3f;
        sparks->AddComponent<ParticleSystemRenderer>();
    });
}

}  // namespace Quillbase
