#pragma once
#include <gtest/gtest.h>

#include <functional>

namespace QuillTest {

// Gives each test a fresh engine world on the virtual clock (1/30 s a frame) and clears
// it again afterwards.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs n frames.
    void Frames(int n);
    // Runs frames until the condition holds or the frame budget is spent; true if it held.
    bool FramesUntil(const std::function<bool()>& condition, int maxFrames = 600);
};

}  // namespace QuillTest
