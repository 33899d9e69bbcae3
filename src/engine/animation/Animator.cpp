/*
 * Looks up the current state's clip in the controller, advances a clock and samples the clip onto
 * the object.
 */
#include "engine/animation/Animator.h"

#include <cmath>

#include "engine/Console.h"
#include "engine/Time.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/RuntimeAnimatorController.h"

namespace VellumEngine {

std::shared_ptr<AnimationClip> Animator::currentClip() const {
    return runtimeAnimatorController && !state_.empty() ? runtimeAnimatorController->ClipFor(state_) : nullptr;
}

bool Animator::Play(const std::string& state, float normalizedTime) {
    if (!runtimeAnimatorController || !runtimeAnimatorController->ClipFor(state)) {
        Console::Write(LogType::Warning, "Animator.Play: the state '" + state + "' does not exist (" + name() + ").");
        return false;
    }
    state_ = state;
    float length = runtimeAnimatorController->ClipFor(state)->length();
    // Turns the share into seconds: 0.5 of a 4 second clip starts at 2. A NaN or infinite share
    // starts at 0.
    time_ = std::isfinite(normalizedTime) ? normalizedTime * length : 0;
    // Poses the object at once, without waiting for the next Update.
    currentClip()->SampleAnimation(gameObject(), time_);
    return true;
}

void Animator::Update() {
    std::shared_ptr<AnimationClip> clip = currentClip();
    if (!clip) return;
    time_ += Time::deltaTime() * speed;
    float length = clip->length();
    float at = time_;
    // The inner fmod keeps the sign of a negative time, so the length is added and wrapped again:
    // with length 2, -0.5 becomes 1.5 and 5 becomes 1. Without looping the time is held within the
    // clip.
    if (length > 0) at = clip->loop ? std::fmod(std::fmod(time_, length) + length, length) : std::fmin(std::fmax(time_, 0.0f), length);
    clip->SampleAnimation(gameObject(), at);
}

std::shared_ptr<Component> Animator::Clone() const {
    // The copy has no current state, so its Update does nothing until Play is called on it.
    auto copy = std::make_shared<Animator>();
    copy->runtimeAnimatorController = runtimeAnimatorController;
    copy->speed = speed;
    copy->setEnabled(enabled());
    return copy;
}

}  // namespace VellumEngine
