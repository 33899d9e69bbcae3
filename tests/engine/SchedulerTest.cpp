/*
 * Drives a Scheduler by hand to check when coroutines resume and delayed calls run, and what
 * happens when an owner is forgotten or something throws. ResumeRoutines handles the coroutines
 * and RunDelayedCalls the calls, so a test runs the passes it needs with a frame and time of its
 * choice. The engine's own clock stays at 0 meanwhile, so delays count from 0 whatever time a pass
 * is given.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Scheduler.h"
#include "support/ConsoleCapture.h"
#include "support/EngineFixture.h"

using namespace VellumEngine;

namespace {
class Plain : public Behaviour {};

// The tag is taken by value because the coroutine outlives the call that made it and needs its own
// copy. The log is a reference, so it must outlive the routine.
Routine Counting(std::vector<std::string>& log, std::string tag) {
    log.push_back(tag + "0");
    co_await NextFrame{};
    log.push_back(tag + "1");
    co_await WaitForSeconds{0.5};
    log.push_back(tag + "2");
}

Routine Failing() {
    co_await NextFrame{};
    throw std::runtime_error("routine broke");
}

// A scheduler of its own, driven by hand with its frame and time; the behaviours come from
// the engine's world.
class SchedulerTest : public QuillTest::EngineFixture {
protected:
    Scheduler scheduler;
    std::vector<std::string> log;
    Behaviour* owner = nullptr;
    void SetUp() override {
        EngineFixture::SetUp();
        owner = GameObject::Create("owner")->AddComponent<Plain>();
    }
    void TearDown() override {
        // Drops waiting routines and calls while their owners still exist; the base class then
        // takes the world down.
        scheduler.Clear();
        EngineFixture::TearDown();
    }
};
}  // namespace

TEST_F(SchedulerTest, RoutinesResumeByFrameAndTime) {
    // A wait takes its frame and start time from the engine's clock, at 0 here.
    scheduler.Start(owner, Counting(log, "a"));
    EXPECT_EQ(log, std::vector<std::string>{"a0"});
    scheduler.ResumeRoutines(0, 0, false);  // same frame: not yet
    scheduler.ResumeRoutines(1, 0, true);   // end-of-frame pass: not its wait
    EXPECT_EQ(log.size(), 1u);
    scheduler.ResumeRoutines(1, 0.1, false);
    EXPECT_EQ(log.back(), "a1");
    scheduler.ResumeRoutines(2, 0.4, false);  // the wait began at the engine's time 0: due at 0.5
    EXPECT_EQ(log.size(), 2u);
    scheduler.ResumeRoutines(3, 0.5, false);
    EXPECT_EQ(log.back(), "a2");
    EXPECT_EQ(scheduler.RoutineCount(), 0u);
}

TEST_F(SchedulerTest, ForgettingABehaviourDropsItsRoutinesAndCalls) {
    Behaviour* other = GameObject::Create("other")->AddComponent<Plain>();
    scheduler.Start(owner, Counting(log, "a"));
    scheduler.Start(other, Counting(log, "b"));
    int calls = 0;
    // Both calls share a name, so forgetting by name alone would show. Adding 1 or 10 tells them
    // apart: a total of 10 means only the other's ran.
    scheduler.Invoke(owner, "x", 1, [&] { ++calls; });
    scheduler.Invoke(other, "x", 1, [&] { calls += 10; });
    scheduler.Forget(owner);
    EXPECT_FALSE(scheduler.IsInvoking(owner, "x"));
    EXPECT_TRUE(scheduler.IsInvoking(other, "x"));
    EXPECT_EQ(scheduler.RoutineCount(), 1u);
    scheduler.ResumeRoutines(1, 1, false);
    scheduler.RunDelayedCalls(1);
    // There is no b2, although its 0.5 s wait is already over at time 1: a pass resumes a routine
    // once at most.
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0", "b1"}));
    EXPECT_EQ(calls, 10);
}

TEST_F(SchedulerTest, DelayedCallsRunWhenDueAndThoseTheyAddWait) {
    std::vector<double> ran;
    scheduler.Invoke(owner, "late", 2, [&] { ran.push_back(2); });
    scheduler.Invoke(owner, "soon", 1, [&] {
        ran.push_back(1);
        scheduler.Invoke(owner, "again", 0, [&] { ran.push_back(0); });
    });
    scheduler.RunDelayedCalls(0.5);
    EXPECT_TRUE(ran.empty());
    scheduler.RunDelayedCalls(1);
    EXPECT_EQ(ran, std::vector<double>{1});  // the call it added waits for the next pass
    scheduler.RunDelayedCalls(1);
    EXPECT_EQ(ran, (std::vector<double>{1, 0}));
    // A null name cancels all of the owner's calls, so "late", due at 2, does not run at 5.
    scheduler.CancelInvoke(owner, nullptr);
    scheduler.RunDelayedCalls(5);
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(SchedulerTest, AFailingRoutineOrCallIsReportedAndTheRestGoOn) {
    QuillTest::ConsoleCapture console;
    // Started first, so its exception comes before the healthy routine's turn in the same pass.
    scheduler.Start(owner, Failing());
    scheduler.Start(owner, Counting(log, "a"));
    int calls = 0;
    scheduler.Invoke(owner, "bad", 0, [] { throw std::runtime_error("call broke"); });
    scheduler.Invoke(owner, "good", 0, [&] { ++calls; });
    scheduler.ResumeRoutines(1, 0, false);
    scheduler.RunDelayedCalls(0);
    EXPECT_EQ(log.back(), "a1");
    EXPECT_EQ(calls, 1);
    auto messages = console.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "routine broke");
    EXPECT_EQ(messages[0].stackTrace, "a routine of owner");
    EXPECT_EQ(messages[1].text, "call broke");
    EXPECT_EQ(messages[1].type, LogType::Exception);
    // The failed routine is gone, while Counting still waits out its half second.
    EXPECT_EQ(scheduler.RoutineCount(), 1u);
}
