#pragma once
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace VellumEngine {

class Collider;
class Collision;
class ControllerColliderHit;
class RenderTexture;

// A component that receives the engine's events. The hooks are called on the main thread.
class Behaviour : public Component {
public:
    bool isBehaviour() const final { return true; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isActiveAndEnabled() const;

    // Starts a routine on this behaviour; its first step runs now.
    void StartRoutine(Routine routine);
    void StopAllRoutines();

    // Delayed calls, cancelled by name.
    void Invoke(const std::string& name, float delaySeconds, std::function<void()> call);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;

    // Events.
    virtual void Awake() {}  // creation, inside AddComponent
    virtual void Start() {}  // before the first frame
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnGUI() {}
    virtual void OnDestroy() {}
    virtual void OnRectTransformDimensionsChange() {}  // a UI element's rectangle changed
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
    // The per-camera image hook: a behaviour on a camera's object that answers true to
    // HasImageHook gets the camera's image as source and draws the result into destination.
    virtual bool HasImageHook() const { return false; }
    virtual void OnRenderImage(RenderTexture* /*source*/, RenderTexture* /*destination*/) {}
    // The image hook's own state (clocks, material values), stepped for every rendering of
    // the camera before OnRenderImage, also when the frame's picture is not drawn.
    virtual void UpdateImageHook() {}
    // Physics and particle events, delivered after the step that raised them.
    virtual void OnCollisionEnter(const std::shared_ptr<Collision>& /*collision*/) {}
    virtual void OnCollisionStay(const std::shared_ptr<Collision>& /*collision*/) {}
    virtual void OnCollisionExit(const std::shared_ptr<Collision>& /*collision*/) {}
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerStay(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnControllerColliderHit(const std::shared_ptr<ControllerColliderHit>& /*hit*/) {}
    // On a particle system's object: the object a particle hit; on the hit object: the system's object.
    virtual void OnParticleCollision(GameObject* /*other*/) {}
    // On a particle system's object, when its trigger module has particles to report.
    virtual void OnParticleTrigger() {}
    // A message sent to the scene object by name (the engine's message mechanism).
    virtual void OnMessage(const std::string& /*method*/, const std::string& /*argument*/) {}

protected:
    Behaviour() = default;
    // The copy keeps the enabled flag and starts afresh.
    Behaviour(const Behaviour& original) : Component(original), enabled_(original.enabled_) {}

private:
    friend class Engine;
    bool enabled_ = true;
    bool started_ = false;
};

}  // namespace VellumEngine
