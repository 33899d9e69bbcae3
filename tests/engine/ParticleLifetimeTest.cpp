// Particles over their lifetime (the colour and size modules, with their gradient and
// curve) and the particle cap; the modules drawn by a camera against a golden image.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Gradient.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleBillboards.h"
#include "engine/particles/ParticleList.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"
#include "support/EngineFixture.h"
#include "support/RenderFixture.h"

using namespace VellumEngine;
using QuillTest::ColorNear;

namespace {

// Red to blue, opaque to a fifth.
Gradient RedToBlue() {
    Gradient g;
    g.SetKeys({{{0, 0, 1, 1}, 1}, {{1, 0, 0, 1}, 0}}, {{1, 0}, {0.2f, 1}});
    return g;
}

// A still particle at x, through a fraction of its 100 s life.
Particle Aged(float x, float age) {
    Particle p;
    p.position = {x, 0, 0};
    p.startLifetime = 100;
    p.remainingLifetime = 100 * (1 - age);
    p.startSize = 0.2f;
    p.startColor = {1, 1, 1, 1};
    return p;
}

ParticleSystem* StillSystem() {
    GameObject* go = GameObject::Create("fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main.simulationSpace = ParticleSimulationSpace::World;
    ps->emission.rateOverTime = 0;
    return ps;
}

class ParticleLifetimeTest : public QuillTest::EngineFixture {};

TEST(GradientTest, BlendsColourAndAlphaKeysApartAndHoldsBeyondTheEnds) {
    Gradient g;
    EXPECT_EQ(g.Evaluate(0.3f), (Color{1, 1, 1, 1}));  // no keys: white
    g.SetKeys({{{0, 1, 0, 1}, 0.75f}, {{1, 0, 0, 1}, 0.25f}, {{0, 0, 0, 1}, NAN}}, {{0.5f, 0.5f}});
    ASSERT_EQ(g.colorKeys().size(), 2u);  // the key without a time went, the others in order
    EXPECT_FLOAT_EQ(g.colorKeys()[0].time, 0.25f);
    struct Case {
        float t;
        Color expected;
    };
    for (const Case& c : {Case{0, {1, 0, 0, 0.5f}}, Case{0.25f, {1, 0, 0, 0.5f}}, Case{0.5f, {0.5f, 0.5f, 0, 0.5f}},
                          Case{1, {0, 1, 0, 0.5f}}, Case{7, {0, 1, 0, 0.5f}}, Case{NAN, {1, 0, 0, 0.5f}}}) {
        Color got = g.Evaluate(c.t);
        EXPECT_NEAR(got.r, c.expected.r, 1e-5) << c.t;
        EXPECT_NEAR(got.g, c.expected.g, 1e-5) << c.t;
        EXPECT_NEAR(got.b, c.expected.b, 1e-5) << c.t;
        EXPECT_NEAR(got.a, c.expected.a, 1e-5) << c.t;
    }
    Gradient fade = RedToBlue();
    EXPECT_NEAR(fade.Evaluate(0.5f).a, 0.6f, 1e-5);
    EXPECT_NEAR(fade.Evaluate(0.5f).r, 0.5f, 1e-5);
}

TEST_F(ParticleLifetimeTest, TheModulesScaleTheStartColourAndSizeByTheParticlesAge) {
    ParticleSystem* ps = StillSystem();
    Particle p = Aged(0, 0.5f);
    p.startColor = {1, 1, 1, 0.5f};
    EXPECT_EQ(ps->CurrentColor(p), p.startColor);  // off by default
    EXPECT_EQ(ps->CurrentSize(p), p.startSize);
    EXPECT_EQ(ps->sizeOverLifetime.size.Evaluate(0.3f), 1);  // a curve of 1 until one is given

    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color = RedToBlue();
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.size = AnimationCurve({{0, 0.5f}, {1, 2.5f}});
    ps->sizeOverLifetime.sizeMultiplier = 2;
    Color c = ps->CurrentColor(p);
    EXPECT_NEAR(c.r, 0.5f, 1e-5);
    EXPECT_NEAR(c.b, 0.5f, 1e-5);
    EXPECT_NEAR(c.a, 0.5f * 0.6f, 1e-5);  // the start alpha times the gradient's
    EXPECT_NEAR(ps->CurrentSize(p), 0.2f * 1.5f * 2, 1e-5);
    EXPECT_NEAR(ps->CurrentSize(Aged(0, 0)), 0.2f * 0.5f * 2, 1e-5);

    // The billboards are drawn with them.
    ParticleList list;
    list.items = {Aged(0, 0), Aged(1, 1)};
    ps->SetParticles(list);
    std::vector<Vertex> quads;
    ParticleBillboards::Append(*ps, {1, 0, 0}, {0, 1, 0}, quads);
    ASSERT_EQ(quads.size(), 8u);
    EXPECT_NEAR(quads[1].position.x - quads[0].position.x, 0.2f * 0.5f * 2, 1e-5);
    EXPECT_NEAR(quads[5].position.x - quads[4].position.x, 0.2f * 2.5f * 2, 1e-5);
    EXPECT_PRED_FORMAT2(ColorNear, quads[0].color, (Color{1, 0, 0, 1}));
    EXPECT_PRED_FORMAT2(ColorNear, quads[4].color, (Color{0, 0, 1, 0.2f}));
}

TEST_F(ParticleLifetimeTest, MaxParticlesCapsEveryWayOfMakingParticles) {
    ParticleSystem* ps = StillSystem();
    EXPECT_EQ(ps->main.maxParticles, 1000);
    ps->Emit(200000);
    EXPECT_EQ(ps->particleCount(), 1000);
    ps->emission.bursts = {{0.01f, 500}};
    ps->emission.rateOverTime = 1e6f;
    Frames(3);
    EXPECT_EQ(ps->particleCount(), 1000);
    // A lower cap takes effect at the next step, also for particles alive already.
    ps->main.maxParticles = 10;
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 10);
    ps->main.maxParticles = -5;
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 0);
}

class ParticleLifetimeDrawTest : public QuillTest::RenderFixture {};

// Five particles from birth to death, left to right: red and small to blue, faint and large.
TEST_F(ParticleLifetimeDrawTest, ColourAndSizeOverLifetimeMatchTheGoldenImage) {
    GameObject* eye = GameObject::Create("camera");
    eye->transform()->setPosition({0, 0, -10});
    auto* camera = eye->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 0.45f;  // 100 pixels a unit
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};
    ParticleSystem* ps = StillSystem();
    ps->gameObject()->AddComponent<ParticleSystemRenderer>();
    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color = RedToBlue();
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.size = AnimationCurve({{0, 0.5f}, {1, 1.5f}});
    ParticleList list;
    const float ages[] = {0, 0.25f, 0.5f, 0.75f, 0.98f};  // the last just before its end
    for (int i = 0; i < 5; ++i) {
        list.items.push_back(Aged(-0.6f + 0.3f * float(i), ages[i]));
        list.items.back().startSize = 0.21f;  // edges away from the pixels' centres
    }
    ps->SetParticles(list);
    Frames(1);

    auto picture = Read(nullptr);
    // The centres: the gradient's colour over black by its alpha.
    for (int i = 0; i < 5; ++i) {
        float age = ages[i], alpha = 1 - 0.8f * age;
        Color seen = picture->GetPixel(80 - 60 + 30 * i, 45);
        EXPECT_NEAR(seen.r, (1 - age) * alpha, 0.03f) << "particle " << i;
        EXPECT_NEAR(seen.b, age * alpha, 0.03f) << "particle " << i;
    }
    // Sizes: 10 pixels across at birth, nearly 30 at the end.
    EXPECT_GT(picture->GetPixel(20 + 4, 45).r, 0.5f);
    EXPECT_LT(picture->GetPixel(20 + 7, 45).r, 0.05f);
    EXPECT_GT(picture->GetPixel(140 - 13, 45).b, 0.1f);
    EXPECT_TRUE(MatchesGolden(*picture, "particles_color_and_size_over_lifetime", 4));
}

}  // namespace
