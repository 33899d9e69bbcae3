#include "engine/render/MeshRenderer.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Shader.h"

namespace VellumEngine {

Mesh* MeshRenderer::mesh() const {
    auto* filter = gameObject() ? gameObject()->GetComponent<MeshFilter>() : nullptr;
    return filter && filter->mesh ? filter->mesh.get() : nullptr;
}

// The first pass alone decides; no shader or no passes counts as opaque.
bool MeshRenderer::transparent() const {
    Shader* s = sharedMaterial ? sharedMaterial->shader() : nullptr;
    return s && s->passCount() > 0 && s->pass(0).state.blend != PassState::Blend::Off;
}

void MeshRenderer::GetBounds(Vector3& min, Vector3& max) const {
    Mesh* m = mesh();
    Vector3 lo = m ? m->boundsMin() : Vector3{}, hi = m ? m->boundsMax() : Vector3{};
    Transform* t = transform();
    Matrix4x4 world = Matrix4x4::TRS(t->position(), t->rotation(), t->lossyScale());
    min = {1e30f, 1e30f, 1e30f}, max = {-1e30f, -1e30f, -1e30f};
    // The bits of i pick the corner: 5 is high x, low y, high z. All eight are needed because
    // rotation can make any of them the extreme. Without a mesh they all fall on the object's
    // position.
    for (int i = 0; i < 8; ++i) {
        Vector3 p = world.MultiplyPoint({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
}

std::shared_ptr<Component> MeshRenderer::Clone() const {
    auto c = std::make_shared<MeshRenderer>();
    CopySettingsTo(*c);
    return c;
}

GameObject* MeshRenderer::CreatePrimitive(PrimitiveType type) {
    auto mesh = Mesh::Primitive(type);
    GameObject* go = GameObject::Create(mesh->name());
    go->AddComponent<MeshFilter>()->mesh = mesh;
    go->AddComponent<MeshRenderer>()->sharedMaterial = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    // The collider that matches the shape; flat ones get a box of no depth behind their face.
    constexpr float kFlat = 1e-4f;
    switch (type) {
        case PrimitiveType::Sphere: go->AddComponent<SphereCollider>(); break;
        case PrimitiveType::Capsule:
        case PrimitiveType::Cylinder: go->AddComponent<CapsuleCollider>(); break;
        case PrimitiveType::Plane: {
            auto* box = go->AddComponent<BoxCollider>();
            box->setSize({10, kFlat, 10});
            box->setCenter({0, -kFlat / 2, 0});
            break;
        }
        case PrimitiveType::Quad: {
            auto* box = go->AddComponent<BoxCollider>();
            box->setSize({1, 1, kFlat});
            box->setCenter({0, 0, kFlat / 2});
            break;
        }
        default: go->AddComponent<BoxCollider>(); break;
    }
    return go;
}

}  // namespace VellumEngine
