/*
 * Checks animation from the bottom up: curves give values over time, clips bind curves to
 * transform properties, and an animator plays the clips that a controller lists under state names.
 * An override controller wraps a base controller and swaps clips while keeping its states. The
 * playback tests advance the fixture's clock by frames of 1/30 s and read the result from the
 * object's transform.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorOverrideController.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {

// Makes a one-second clip in which x grows evenly from 0, so x at time t is distance * t.
std::shared_ptr<AnimationClip> Slide(const char* name, float distance) {
    auto clip = std::make_shared<AnimationClip>(name);
    clip->SetCurve("localPosition.x", AnimationCurve({{0, 0}, {1, distance}}));
    return clip;
}

class AnimationTest : public QuillTest::EngineFixture {};

TEST_F(AnimationTest, CurvesInterpolateBetweenKeysAndHoldBeyondThem) {
    AnimationCurve curve({{1, 10}, {0, 0}, {2, 0}});  // keys given out of order
    struct Case {
        float t, value;
    };
    // Between keys the value is linear: at 0.25 it is 10 * 0.25 = 2.5, and at 1.5 it is halfway
    // from 10 down to 0. Outside the keys the first or last value holds.
    for (Case c : {Case{-1, 0}, Case{0, 0}, Case{0.25f, 2.5f}, Case{1, 10}, Case{1.5f, 5}, Case{3, 0}})
        EXPECT_FLOAT_EQ(curve.Evaluate(c.t), c.value) << "t = " << c.t;

    auto clip = std::make_shared<AnimationClip>("spin");
    EXPECT_FALSE(clip->SetCurve("colour.r", curve));
    EXPECT_TRUE(clip->SetCurve("localEulerAngles.y", AnimationCurve({{0, 0}, {2, 90}})));
    EXPECT_TRUE(clip->SetCurve("localScale.z", AnimationCurve({{0, 1}, {4, 3}})));
    // A clip is as long as its longest curve, here 4 s against 2 s. At time 2 the rotation has
    // reached its last key, and the scale is halfway from 1 to 3.
    EXPECT_FLOAT_EQ(clip->length(), 4);
    GameObject* go = GameObject::Create("prop");
    clip->SampleAnimation(go, 2);
    EXPECT_NEAR(go->transform()->localEulerAngles().y, 90, 1e-3);
    EXPECT_FLOAT_EQ(go->transform()->localScale().z, 2);
}

TEST_F(AnimationTest, AnimatorPlaysStatesByNameLoopingTheirClips) {
    auto controller = std::make_shared<RuntimeAnimatorController>();
    controller->AddState("walk", Slide("walk", 2));
    controller->AddState("idle", Slide("idle", 0));
    GameObject* go = GameObject::Create("hero");
    auto* animator = go->AddComponent<Animator>();
    animator->runtimeAnimatorController = controller;
    EXPECT_FALSE(animator->Play("fly"));
    ASSERT_TRUE(animator->Play("walk"));
    Frames(15);  // 0.5 s
    EXPECT_NEAR(go->transform()->localPosition().x, 1, 1e-3);
    // 45 frames make 1.5 s, which wraps to 0.5 s and x = 1; a clip that stopped at its end would
    // give 2.
    Frames(30);  // 1.5 s: looped
    EXPECT_NEAR(go->transform()->localPosition().x, 1, 1e-3);
    animator->Play("idle");
    Frames(1);
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 0);
}

TEST_F(AnimationTest, OverrideControllerListsEveryBaseClipAndAppliesReplacements) {
    auto base = std::make_shared<RuntimeAnimatorController>();
    auto walk = Slide("walk", 2), idle = Slide("idle", 0), run = Slide("run", 6);
    base->AddState("Idle", idle);
    base->AddState("Walk", walk);
    base->AddState("Stroll", walk);  // one clip, two states: listed once
    auto over = std::make_shared<AnimatorOverrideController>(base);

    AnimationClipPairList list;
    over->GetOverrides(list);
    ASSERT_EQ(list.pairs.size(), 2u);
    EXPECT_EQ(list.pairs[0].first, idle);
    EXPECT_EQ(list.pairs[1].first, walk);
    // A null second entry means that no replacement is set, and ClipFor then falls back to the
    // base clip.
    EXPECT_EQ(list.pairs[1].second, nullptr);

    list.pairs[1].second = run;
    list.pairs.push_back({Slide("stranger", 1), run});  // not a clip of the base: ignored
    over->ApplyOverrides(list);
    EXPECT_EQ(over->Get("walk"), run);
    EXPECT_EQ(over->Get("stranger"), nullptr);
    // Replacements belong to clips and not to states, so Stroll changes along with Walk.
    EXPECT_EQ(over->ClipFor("Stroll"), run);
    EXPECT_EQ(over->ClipFor("Idle"), idle);

    GameObject* go = GameObject::Create("hero");
    auto* animator = go->AddComponent<Animator>();
    animator->runtimeAnimatorController = over;
    animator->Play("Walk");
    Frames(15);
    // 6 * 0.5 = 3, where the base walk clip would give 1.
    EXPECT_NEAR(go->transform()->localPosition().x, 3, 1e-3);  // the run clip, half way
}

}  // namespace
