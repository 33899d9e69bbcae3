#include "support/EngineFixture.h"

#include <cstdlib>
#include <thread>

#include "engine/Engine.h"
#include "engine/url/UrlLoader.h"

namespace QuillTest {

namespace {
// The suites leave Mesa's on-disk shader cache (in the user's home) alone: a test then
// neither depends on programs cached by earlier runs or other builds nor fills that cache,
// and in a sanitizer build a program loaded from it trips LeakSanitizer's scan of the main
// thread's dynamic TLS (the scan itself crashes). Set before the first GL context.
const bool shaderCacheOff = setenv("MESA_SHADER_CACHE_DISABLE", "true", 0) == 0;
}  // namespace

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
