/*
 * Drives the single engine instance frame by frame and resets it on both sides of a test, so no
 * world carries over.
 */
#include "support/EngineFixture.h"

#include <thread>

#include "engine/Engine.h"
#include "engine/UrlLoader.h"

namespace QuillTest {

void EngineFixture::SetUp() {
    VellumEngine::Engine::Instance().Reset();
    VellumEngine::Engine::Instance().UseVirtualClock(1.0 / 30.0);
}

void EngineFixture::TearDown() { VellumEngine::Engine::Instance().Reset(); }

void EngineFixture::Frames(int n) {
    for (int i = 0; i < n; ++i) VellumEngine::Engine::Instance().RunFrame();
}

bool EngineFixture::FramesUntil(const std::function<bool()>& condition, int maxFrames) {
    // The condition is tested before each frame, so one that already holds costs no frame.
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        VellumEngine::Engine::Instance().RunFrame();
        // Background work (URL loads, sockets) runs on real time: let it progress.
        if (VellumEngine::UrlLoader::Instance().Busy()) VellumEngine::UrlLoader::Instance().WaitForCompletion(20);
    }
    // Catches a condition that the last permitted frame made true.
    return condition();
}

}  // namespace QuillTest
