// Physics and particles per frame, each against a raw baseline in the same run:
// - one physics step of 1000 boxes resting on a floor after a fall, collision relays on 100
//   of them calling empty script callbacks, against raw Bullet stepping the same world;
// - 10 000 particles updated and drawn as billboards by a camera into a render texture,
//   against a plain loop doing the same integration and quads over a bare array, drawn
//   with the same material into the same texture; and the CPU side alone (the step and the
//   billboards) against the plain loop's;
// - the same 10 000 particles with the colour and size lifetime modules on, against the
//   plain particle step and billboards.
// The cases and their five repetitions run interleaved, so that the machine's load falls on
// both sides of every ratio.
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleBillboards.h"
#include "engine/particles/ParticleList.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "lua/LuaTypes.h"
#include "lua/LuaVM.h"
#include "scene/ColliderTrigger.h"
#include "script/ApiRegistry.h"

// Compares a frame's worth of engine physics and particle work with bare loops and plain Bullet
// set up to match. The engine benchmarks start and end with an engine reset, so scenes don't mix,
// and do their building and settling before the timed loop. The physics pair shares BoxStart, the
// step length and this switch; the drawn particle pair shares a grid, a camera set-up and a target
// size. Those shared values are what make the ratios meaningful, so a change on one side has to be
// made on the other. Main pairs the results by name.
extern bool gDisableDeactivation;  // Bullet's switch: bodies never sleep, so every step does the same work

namespace {
using namespace VellumEngine;

constexpr int kBoxes = 1000;
constexpr int kRelayed = 100;
constexpr int kSide = 32;          // boxes on a 32 x 32 grid, 1.5 apart
constexpr int kSettleSteps = 150;  // 3 s: fallen and resting

// Spreads the boxes over the floor, x and z from -24 to 22.5; 1000 boxes fill 31 rows and put 8 in
// the last. Unit boxes 1.5 apart leave gaps of 0.5, so they don't touch as they drop, and with
// centres at 1.5 they start one unit above the floor's top at y = 0.
Vector3 BoxStart(int i) { return {float(i % kSide) * 1.5f - 24, 1.5f, float(i / kSide) * 1.5f - 24}; }

void BM_EngineStep_1000Boxes_100Relays(benchmark::State& state) {
    gDisableDeactivation = true;
    Engine::Instance().Reset();
    QuillLua::LuaVM vm;
    Quillbase::ApiRegistry::Register(vm);
    // The callback does nothing, so the extra time is that of the relays and the calls, not of
    // script work.
    vm.DoString("function empty(c) end");
    lua_getglobal(vm.L(), "empty");
    QuillLua::LuaFunction empty(vm.L(), -1);
    lua_pop(vm.L(), 1);

    GameObject* floor = GameObject::Create("floor");
    // A 60 x 1 x 60 box centred at y = -0.5 has its top at 0. The raw world describes the same
    // floor by half extents of 30, 0.5 and 30.
    floor->AddComponent<BoxCollider>()->setSize({60, 1, 60});
    floor->transform()->setPosition({0, -0.5f, 0});
    for (int i = 0; i < kBoxes; ++i) {
        GameObject* box = GameObject::Create("box");
        box->transform()->setPosition(BoxStart(i));
        box->AddComponent<BoxCollider>();
        box->AddComponent<Rigidbody>();
        // Takes one box in ten: 0, 10, and so on to 990, which makes 100. The division is in whole
        // numbers, so kRelayed should divide kBoxes evenly or the count will be off.
        if (i % (kBoxes / kRelayed) == 0) {
            auto* relay = box->AddComponent<Game::Scene::ColliderTrigger>();
            // The first contacts fall in the settling steps. In the timed steps the boxes lie on
            // the floor, so continuing contact is the case being measured.
            relay->onCollisionEnter = relay->onCollisionStay = relay->onCollisionExit = empty;
        }
    }
    PhysicsWorld& world = PhysicsWorld::Instance();
    for (int i = 0; i < kSettleSteps; ++i) world.Step(0.02f);
    for (auto _ : state) world.Step(0.02f);
    // Clears the scene while `vm` is still alive, since the relays hold a function that belongs to
    // it.
    Engine::Instance().Reset();
}

// The same floor, boxes, gravity and step count set up directly in Bullet, without game objects,
// colliders or relays. Bullet does not take ownership of what it is given, so the shapes, solver
// and other parts are locals that must last as long as the world uses them.
void BM_RawBulletStep_1000Boxes(benchmark::State& state) {
    gDisableDeactivation = true;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -9.81f, 0));
    btBoxShape floorShape(btVector3(30, 0.5f, 30)), boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btCollisionObject floor;
    floor.setCollisionShape(&floorShape);
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    // The filters place the floor among static objects and let it meet everything except other
    // static objects.
    world.addCollisionObject(&floor, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btVector3 inertia;
    // Computed once for a mass of 1 and shared, because the boxes have the same shape and mass.
    boxShape.calculateLocalInertia(1, inertia);
    for (int i = 0; i < kBoxes; ++i) {
        // No motion state is given, so the body takes its starting place from
        // m_startWorldTransform, which therefore has to be set before the body is constructed.
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(BoxStart(i).x, BoxStart(i).y, BoxStart(i).z));
        info.m_angularDamping = 0.05f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
    }
    // With zero as the substep limit, Bullet advances by exactly the time passed in, one step of
    // 0.02 s a call. A positive limit would cut the time into its fixed steps of 1/60 s, and some
    // calls could then simulate nothing.
    for (int i = 0; i < kSettleSteps; ++i) world.stepSimulation(0.02f, 0);
    for (auto _ : state) world.stepSimulation(0.02f, 0);
    // The bodies and the floor are declared after the world and so are destroyed before it; they
    // are taken out first so that it is not left pointing at them.
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeCollisionObject(&floor);
}

constexpr int kParticles = 10000;
constexpr int kTargetWidth = 640, kTargetHeight = 360;

// The camera's view: the particles fill it, 10 units in front.
Camera* ParticleCamera(RenderTexture* target) {
    GameObject* go = GameObject::Create("camera");
    go->transform()->setPosition({0, 0, -10});
    auto* camera = go->AddComponent<Camera>();
    camera->setTargetTexture(target);
    camera->clearFlags = CameraClearFlags::SolidColor;
    return camera;
}

void BM_Particles_10000_UpdateAndDraw(benchmark::State& state) {
    Engine::Instance().Reset();
    if (!GraphicsDevice::Instance().available()) return state.SkipWithError("no rendering here");
    auto target = std::make_shared<RenderTexture>(kTargetWidth, kTargetHeight, 24);
    Camera* camera = ParticleCamera(target.get());
    GameObject* go = GameObject::Create("fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    go->AddComponent<ParticleSystemRenderer>();
    ps->main.maxParticles = kParticles;
    ps->main.startLifetime = 1e9f;  // nobody dies: the same 10 000 every frame
    ps->main.startSpeed = 0.01f;
    ps->main.startSize = 0.05f;
    // Nothing is emitted over time; the particles are those handed over by SetParticles, and their
    // number should stay at 10 000.
    ps->emission.rateOverTime = 0;
    ps->main.simulationSpace = ParticleSimulationSpace::World;
    // The same grid as the plain loop's, so that both draw the same pixels.
    ParticleList grid;
    grid.items.resize(kParticles);
    for (int i = 0; i < kParticles; ++i) {
        Particle& p = grid.items[size_t(i)];
        // A grid of 100 by 100 from -3 to 2.94 at 0.06 apart. The size of 0.05 is less than the
        // spacing, so the quads don't overlap.
        p.position = {float(i % 100) * 0.06f - 3, float(i / 100) * 0.06f - 3, 0};
        p.velocity = {0, 0, 0.01f};
        p.remainingLifetime = p.startLifetime = 1e9f;
        p.startSize = 0.05f;
    }
    ps->SetParticles(grid);
    for (auto _ : state) {
        ParticleSystem::StepAll(1.0f / 30);
        camera->Render();
        glFinish();  // the drawing itself, not only its submission
    }
    // Reported next to the time, so that a run which lost particles shows it.
    state.counters["particles"] = double(ps->particleCount());
    Engine::Instance().Reset();
}

// A fresh engine with one system of kParticles long-lived particles, none emitted over time.
ParticleSystem* LongLivedParticles() {
    Engine::Instance().Reset();
    auto* ps = GameObject::Create("fx")->AddComponent<ParticleSystem>();
    ps->main.maxParticles = kParticles;
    ps->main.startLifetime = 1e9f;
    ps->main.gravityModifier = 1;
    ps->emission.rateOverTime = 0;
    return ps;
}

// Steps the particles and builds their billboards each iteration: the CPU side alone.
void StepAndBillboards(benchmark::State& state, ParticleSystem* ps) {
    std::vector<Vertex> vertices;
    for (auto _ : state) {
        ParticleSystem::StepAll(1.0f / 30);
        vertices.clear();
        ParticleBillboards::Append(*ps, {1, 0, 0}, {0, 1, 0}, vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
    Engine::Instance().Reset();
}

// The CPU side alone: the step and the billboards, no drawing.
void BM_Particles_10000_UpdateAndBillboards(benchmark::State& state) {
    ParticleSystem* ps = LongLivedParticles();
    ps->Emit(kParticles);
    StepAndBillboards(state, ps);
}

// The same step and billboards with both lifetime modules on: a colour gradient of three
// colour keys and two alpha keys, a size curve of three keys. Against the plain step above.
void BM_Particles_10000_LifetimeModules(benchmark::State& state) {
    ParticleSystem* ps = LongLivedParticles();
    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color.SetKeys({{{1, 1, 0, 1}, 0}, {{1, 0, 0, 1}, 0.5f}, {{0, 0, 1, 1}, 1}}, {{1, 0}, {0, 1}});
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.size = AnimationCurve({{0, 0.2f}, {0.3f, 1}, {1, 0.5f}});
    ps->Emit(kParticles);
    // Ages spread over the whole life, so that every segment of the gradient and the curve is met.
    ParticleList list;
    ps->GetParticles(list);
    for (size_t i = 0; i < list.items.size(); ++i) list.items[i].remainingLifetime = 1e9f * (1 - float(i) / kParticles) + 1;
    ps->SetParticles(list);
    StepAndBillboards(state, ps);
}

// Just the numbers the plain loops need. Both loops fill it by position, so the order of the
// fields must match their initialiser lists.
struct RawParticle {
    float px, py, pz, vx, vy, vz, life, size;
    Color color;
};

// One camera-facing quad per particle, as a hand-written particle loop builds them.
void WriteRawQuads(const std::vector<RawParticle>& particles, Vertex* v) {
    for (const RawParticle& p : particles) {
        float h = p.size * 0.5f;
        v[0] = {{p.px - h, p.py - h, p.pz}, {0, 0}, p.color, {0, 0, -1}};
        v[1] = {{p.px + h, p.py - h, p.pz}, {1, 0}, p.color, {0, 0, -1}};
        v[2] = {{p.px + h, p.py + h, p.pz}, {1, 1}, p.color, {0, 0, -1}};
        v[3] = {{p.px - h, p.py + h, p.pz}, {0, 1}, p.color, {0, 0, -1}};
        v += 4;
    }
}

void BM_RawLoop_10000_UpdateAndQuads(benchmark::State& state) {
    std::vector<RawParticle> particles(kParticles, RawParticle{0, 0, 0, 0, 0, 5, 1e9f, 1, {1, 1, 1, 1}});
    std::vector<Vertex> vertices(particles.size() * 4);
    const float dt = 1.0f / 30, g = -9.81f * dt;
    for (auto _ : state) {
        for (RawParticle& p : particles) {
            p.life -= dt;
            p.vy += g;
            p.px += p.vx * dt, p.py += p.vy * dt, p.pz += p.vz * dt;
        }
        WriteRawQuads(particles, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
    }
}

void BM_RawLoop_10000_UpdateAndDraw(benchmark::State& state) {
    Engine::Instance().Reset();
    if (!GraphicsDevice::Instance().available()) return state.SkipWithError("no rendering here");
    auto target = std::make_shared<RenderTexture>(kTargetWidth, kTargetHeight, 24);
    Camera* camera = ParticleCamera(target.get());
    Material material(Shader::Find("Sprites/Default"));
    std::vector<RawParticle> particles(kParticles);
    for (int i = 0; i < kParticles; ++i)
        particles[size_t(i)] = {float(i % 100) * 0.06f - 3, float(i / 100) * 0.06f - 3, 0, 0, 0, 0.01f, 1e9f, 0.05f, {1, 1, 1, 1}};
    std::vector<Vertex> vertices(particles.size() * 4);
    std::vector<std::uint32_t> indices(particles.size() * 6);
    for (size_t k = 0; k < particles.size(); ++k) {
        auto b = std::uint32_t(k * 4);
        std::uint32_t* i = &indices[k * 6];
        i[0] = b, i[1] = b + 1, i[2] = b + 2, i[3] = b, i[4] = b + 2, i[5] = b + 3;
    }
    DrawMatrices m;
    m.view = camera->worldToCameraMatrix();
    m.projection = camera->projectionMatrix();
    m.mvp = m.projection * m.view;
    GraphicsDevice& device = GraphicsDevice::Instance();
    const float dt = 1.0f / 30;
    for (auto _ : state) {
        for (RawParticle& p : particles) {
            p.life -= dt;
            p.px += p.vx * dt, p.py += p.vy * dt, p.pz += p.vz * dt;
        }
        WriteRawQuads(particles, vertices.data());
        device.BindTarget(target.get(), Rect{0, 0, float(kTargetWidth), float(kTargetHeight)});
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (material.SetPass(0, m, nullptr)) device.DrawStream(vertices.data(), int(vertices.size()), indices.data(), int(indices.size()));
        glFinish();
    }
    Engine::Instance().Reset();
}

}  // namespace

BENCHMARK(BM_EngineStep_1000Boxes_100Relays)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_RawBulletStep_1000Boxes)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Particles_10000_UpdateAndDraw)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_RawLoop_10000_UpdateAndDraw)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Particles_10000_UpdateAndBillboards)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_RawLoop_10000_UpdateAndQuads)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Particles_10000_LifetimeModules)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char** argv) {
    return QuillBench::RunWithRatios(argc, argv,
                                     {{"BM_EngineStep_1000Boxes_100Relays/repeats:5", "BM_RawBulletStep_1000Boxes/repeats:5", 1.3},
                                      {"BM_Particles_10000_UpdateAndDraw/repeats:5", "BM_RawLoop_10000_UpdateAndDraw/repeats:5", 0},
                                      {"BM_Particles_10000_UpdateAndDraw/repeats:5", "", 0},
                                      {"BM_Particles_10000_UpdateAndBillboards/repeats:5", "BM_RawLoop_10000_UpdateAndQuads/repeats:5", 0},
                                      {"BM_Particles_10000_LifetimeModules/repeats:5", "BM_Particles_10000_UpdateAndBillboards/repeats:5", 1.5}},
                                     QuillBench::Order::Interleaved);
}
