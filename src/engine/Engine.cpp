#include "engine/Engine.h"

#include <algorithm>
#include <thread>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/CloneMap.h"
#include "engine/Console.h"
#include "engine/GUI.h"
#include "engine/GameObject.h"
#include "engine/window/GameWindow.h"
#include "engine/Guard.h"
#include "engine/Input.h"
#include "engine/MessageQueue.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/url/UrlLoad.h"
#include "engine/url/UrlLoader.h"
#include "engine/VirtualClockWaits.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/FrameRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"

namespace VellumEngine {

// SwitchScene looks a name up through this and takes an empty builder to mean that the scene is
// not registered.
SceneManager::Builder SceneBuilderOf(const std::string& name);

namespace detail {
long long CurrentFrame() { return Engine::Instance().frame(); }
double CurrentTime() { return Time::time(); }
// The load must already be owned by a shared pointer, as shared_from_this requires; null gives
// null.
std::shared_ptr<UrlLoad> SharedLoad(UrlLoad* load) { return load ? load->shared_from_this() : nullptr; }
}  // namespace detail

namespace {
constexpr int kMaxFixedStepsPerFrame = 17;  // maximumDeltaTime / default fixed step
// Under the virtual clock a frame waits this long at most for URL loads still running,
// and this long for the other sources of VirtualClockWaits (socket connects and bodies).
constexpr int kVirtualClockLoadWaitMs = 30000;
constexpr auto kVirtualClockWorkWait = std::chrono::seconds(5);
}

Engine& Engine::Instance() {
    static Engine engine;
    return engine;
}

Engine::Engine() { lastFrameStart_ = nextFrameDue_ = std::chrono::steady_clock::now(); }

// ---- world ----

GameObject* Engine::CreateGameObject(std::string name) {
    auto go = std::make_shared<GameObject>(std::move(name));
    // The list shares ownership of the object; the caller gets a plain pointer and must not delete
    // it.
    objects_.push_back(go);
    return go.get();
}

GameObject* Engine::Find(std::string_view name) const {
    // A name with a slash is a path. "/A/B/C" sets fromRoot and splits into first "A" and rest
    // "B/C": first is compared with the objects of the world, here roots only, and rest is looked
    // up below the match. Without the leading slash the path may begin at any depth.
    if (name.find('/') != std::string_view::npos) {
        bool fromRoot = name.front() == '/';
        if (fromRoot) name.remove_prefix(1);
        size_t slash = name.find('/');
        std::string_view first = name.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
        for (const auto& go : objects_) {
            if (go->IsDestroyed() || go->name() != first) continue;
            if (fromRoot && go->transform()->parent()) continue;
            Transform* t = rest.empty() ? go->transform() : go->transform()->Find(rest);
            // A missing or inactive result does not end the search, since another object with the
            // same first name may hold the path.
            if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
        }
        return nullptr;
    }
    // Among active objects of the same name the one created first wins, as the list keeps the
    // order of creation.
    for (const auto& go : objects_)
        if (!go->IsDestroyed() && go->name() == name && go->activeInHierarchy()) return go.get();
    return nullptr;
}

std::vector<GameObject*> Engine::RootObjects() const {
    std::vector<GameObject*> roots;
    for (const auto& go : objects_)
        if (!go->IsDestroyed() && !go->transform()->parent()) roots.push_back(go.get());
    return roots;
}

// Fills the caller's vector, so its storage can serve again from call to call.
void Engine::RootObjects(std::vector<GameObject*>& out) const {
    out.clear();
    for (const auto& go : objects_)
        if (!go->IsDestroyed() && !go->transform()->parent()) out.push_back(go.get());
}

void Engine::RegisterBehaviour(Behaviour* behaviour) { behaviours_.push_back(behaviour); }

void Engine::Destroy(Object* object, float delaySeconds) {
    if (!object || object->IsDestroyed()) return;
    if (dynamic_cast<Transform*>(object)) {
        Console::Write(LogType::Error, "Destroying the transform component is not allowed; destroy the game object instead.");
        return;
    }
    // The weak reference keeps a waiting entry from holding the object alive. A call at time 10
    // with a delay of 2.5 falls due at 12.5; a negative delay counts as 0.
    destroyQueue_.push_back({object->weak_from_this(), Time::time() + std::max(0.0f, delaySeconds)});
    if (delaySeconds <= 0) object->destroyPending_ = true;
}

void Engine::DontDestroyOnLoad(Object* object) {
    if (!object) return;
    GameObject* go = dynamic_cast<GameObject*>(object);
    // A component stands for the object it sits on.
    if (auto* c = dynamic_cast<Component*>(object)) go = c->gameObject();
    if (!go) return;
    if (go->transform()->parent()) {
        Console::Write(LogType::Warning, "DontDestroyOnLoad only works for root objects or components on root objects.");
        return;
    }
    // SwitchScene looks at this flag on roots only; children stay because their root does.
    go->dontDestroyOnLoad_ = true;
}

GameObject* Engine::Instantiate(Object* original) {
    if (!original || original->IsDestroyed()) return nullptr;
    if (auto* prefab = dynamic_cast<Prefab*>(original)) return prefab->Build();
    GameObject* source = dynamic_cast<GameObject*>(original);
    if (auto* c = dynamic_cast<Component*>(original)) source = c->gameObject();
    if (!source) return nullptr;

    CloneMap map;
    std::vector<std::pair<const Component*, Component*>> components;
    std::function<GameObject*(GameObject*, const std::string&)> clone = [&](GameObject* from, const std::string& name) {
        GameObject* copy = CreateGameObject(name);
        copy->SetActive(from->active_);
        copy->tag = from->tag;
        copy->layer = from->layer;
        Transform* t = copy->transform();
        t->setLocalPosition(from->transform()->localPosition());
        t->setLocalRotation(from->transform()->localRotation());
        t->setLocalScale(from->transform()->localScale());
        // A rect transform carries its layout over last: its anchored position holds once
        // the copy is placed below its parent.
        from->transform()->CopyInto(*copy);
        t = copy->transform();
        map.Add(from, copy);
        map.Add(from->transform(), t);
        for (const auto& c : from->components()) {
            if (c.get() == from->transform()) continue;
            if (auto dup = c->Clone()) {
                Component* added = copy->AddComponent(std::move(dup));
                map.Add(c.get(), added);
                components.emplace_back(c.get(), added);
            }
        }
        for (int i = 0; i < from->transform()->childCount(); ++i) {
            GameObject* child = from->transform()->GetChild(i)->gameObject();
            clone(child, child->name())->transform()->SetParent(t, false);
        }
        return copy;
    };
    GameObject* root = clone(source, source->name() + "(Clone)");
    for (auto& [original, copy] : components)
        if (copy && !copy->IsDestroyed()) original->CloneReferences(*copy, map);
    return root;
}

// For a scene object the order is: collect the subtree, run OnDestroy on its behaviours, mark
// everything destroyed, then cut the links. OnDestroy therefore still finds the hierarchy in place
// and its objects not yet marked. The entries in the world's lists stay until CompactWorld or
// Reset.
void Engine::DestroyNow(Object* object) {
    if (!object || object->IsDestroyed()) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        std::vector<GameObject*> doomed;
        std::function<void(GameObject*)> collect = [&](GameObject* g) {
            // A parent is added before its children, so OnDestroy runs from the top down.
            doomed.push_back(g);
            for (int i = 0; i < g->transform()->childCount(); ++i) collect(g->transform()->GetChild(i)->gameObject());
        };
        collect(go);
        for (GameObject* g : doomed) g->destroyPending_ = true;
        for (GameObject* g : doomed) {
            auto components = g->components_;  // OnDestroy may add or remove components
            for (const auto& c : components) {
                if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->IsDestroyed()) DestroyBehaviour(b);
            }
        }
        for (GameObject* g : doomed) {
            g->destroyed_ = true;
            GameObject::HierarchyChanged();
            for (const auto& c : g->components_) c->destroyed_ = true;
        }
        // Only the top object can have a parent that lives on; links inside the subtree are
        // cleared in the loop below.
        go->transform()->Detach();
        for (GameObject* g : doomed) {
            g->transform()->children_.clear();
            g->transform()->parent_ = nullptr;
            GameObject::HierarchyChanged();
        }
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        // OnDestroy runs before the mark is set, as it does for the behaviours of a scene object.
        if (auto* b = dynamic_cast<Behaviour*>(c)) DestroyBehaviour(b);
        c->destroyed_ = true;
        if (GameObject* owner = c->gameObject()) {
            // Kept until the world's lists have dropped it.
            graveyard_.push_back(std::static_pointer_cast<Component>(c->shared_from_this()));
            owner->RemoveComponent(c);
        }
    } else {
        object->destroyed_ = true;
        object->OnDestroyed();
    }
}

void Engine::DestroyBehaviour(Behaviour* behaviour) {
    Guard("OnDestroy", [behaviour] { behaviour->OnDestroy(); });
    // Comes after OnDestroy, so that what the behaviour schedules in there is forgotten too.
    scheduler_.Forget(behaviour);
}

void Engine::CompactWorld() {
    // Behaviours go first: the test reads each one through a raw pointer, and the two steps after
    // it may free the components behind those pointers.
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(), [](Behaviour* b) { return b->IsDestroyed(); }),
                      behaviours_.end());
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::shared_ptr<GameObject>& g) { return g->IsDestroyed(); }),
                   objects_.end());
    graveyard_.clear();
}

void Engine::DestroyPending(bool all) {
    // An OnDestroy may queue further objects, which the next round picks up if they are due. The
    // limit of 64 rounds stops a chain in which each destruction queues another from holding the
    // frame; what remains waits for the next call.
    for (int round = 0; round < 64 && !destroyQueue_.empty(); ++round) {
        std::vector<std::shared_ptr<Object>> due;
        double now = Time::time();
        auto keepIt = std::remove_if(destroyQueue_.begin(), destroyQueue_.end(), [&](const PendingDestroy& p) {
            auto o = p.object.lock();
            if (!o || o->IsDestroyed()) return true;
            if (all || p.due <= now) {
                due.push_back(std::move(o));
                return true;
            }
            return false;
        });
        destroyQueue_.erase(keepIt, destroyQueue_.end());
        if (due.empty()) break;
        // Runs only after the queue has been tidied, because OnDestroy may add to it. An object
        // queued twice, or a child whose parent came earlier in the batch, is already marked when
        // its turn comes, and DestroyNow returns at once.
        for (auto& o : due) DestroyNow(o.get());
        CompactWorld();  // once for the whole batch
    }
}

// ---- frame time, start and behaviour events ----

void Engine::UseVirtualClock(double frameSeconds) {
    // Zero or a negative value switches back to the real clock.
    virtualFrameSeconds_ = frameSeconds > 0 ? frameSeconds : 0;
    Time::state().virtualClock = virtualFrameSeconds_ > 0;
}

void Engine::BeginFrameTime() {
    Time::State& t = Time::state();
    double unscaled;
    auto now = std::chrono::steady_clock::now();
    if (virtualFrameSeconds_ > 0) {
        unscaled = virtualFrameSeconds_;
        t.virtualRealtime += unscaled;
    } else {
        // The first frame has no predecessor and is measured from the start time instead.
        unscaled = firstFrame_ ? std::chrono::duration<double>(now - t.start).count()
                               : std::chrono::duration<double>(now - lastFrameStart_).count();
    }
    lastFrameStart_ = now;
    firstFrame_ = false;
    t.unscaledDeltaTime = float(unscaled);
    // The limit applies before the scale. With a maximum of 0.25, a stall of 2 seconds at
    // timeScale 0.5 gives a deltaTime of 0.125, while unscaledDeltaTime stays 2.
    t.deltaTime = float(std::min<double>(unscaled, Time::maximumDeltaTime()) * t.timeScale);
    t.time += t.deltaTime;
    t.frameCount = ++frame_;
}

void Engine::StartPending() {
    // Behaviours added by a Start lie beyond this count and wait for the next start phase.
    size_t count = behaviours_.size();
    for (size_t i = 0; i < count; ++i) {
        Behaviour* b = behaviours_[i];
        if (b->started_ || b->IsDestroyed() || !b->isActiveAndEnabled()) continue;
        // Set before the call, so a Start that throws is not run a second time.
        b->started_ = true;
        Guard("Start", [b] { b->Start(); });
    }
}

void Engine::ForEachBehaviour(void (Behaviour::*event)()) {
    size_t count = behaviours_.size();
    // The second bound matters when an event shortens the list, as a call to Reset does.
    for (size_t i = 0; i < count && i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i];
        // No frame event reaches a behaviour before its Start; one that was inactive in the start
        // phases is passed over until it has had it.
        if (!b->started_ || b->IsDestroyed() || !b->isActiveAndEnabled()) continue;
        Guard("a frame event", [b, event] { (b->*event)(); });
    }
}

void Engine::SetPaused(bool paused) {
    if (Application::state().paused == paused) return;
    Application::state().paused = paused;
    size_t count = behaviours_.size();
    for (size_t i = 0; i < count && i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i];
        // Unlike the frame events, this also goes to behaviours that have not started yet.
        if (b->IsDestroyed() || !b->isActiveAndEnabled()) continue;
        Guard("OnApplicationPause", [b, paused] { b->OnApplicationPause(paused); });
    }
}

// A later request in the same frame replaces an earlier one.
void Engine::RequestScene(std::string name) { pendingScene_ = std::move(name); }

void Engine::SwitchScene() {
    if (pendingScene_.empty()) return;
    std::string name = std::move(pendingScene_);
    // Cleared before any user code runs, so a request made by an OnDestroy or by the builder
    // survives for the next switch.
    pendingScene_.clear();
    SceneManager::Builder builder = SceneBuilderOf(name);
    // Tested before anything is destroyed: an unknown name leaves the current scene as it is.
    if (!builder) {
        Console::Write(LogType::Error, "Scene '" + name + "' couldn't be loaded because it has not been registered.");
        return;
    }
    // Gathered first, because OnDestroy may create objects and so change the list being walked.
    std::vector<std::shared_ptr<GameObject>> leaving;
    for (const auto& go : objects_)
        if (!go->IsDestroyed() && !go->transform()->parent() && !go->dontDestroyOnLoad_) leaving.push_back(go);
    for (const auto& go : leaving) DestroyNow(go.get());
    CompactWorld();
    // Name and load time are set before the builder runs, so it already sees those of the new
    // scene.
    activeScene_ = name;
    Time::state().levelLoadTime = Time::state().time;
    Guard("a scene builder", builder);
}

// ---- the frame ----

// What a frame does, in order. A subsystem adds its phase here, at the place where it
// belongs, as a member function of a few lines that hands over to the subsystem.
const Engine::Phase Engine::kFramePhases[] = {
    {"frame time", &Engine::BeginFrameTime},                   // delta time, frame count
    {"main-thread deliveries", &Engine::DeliverMainThreadWork},  // URL loads, worker messages, console handlers
    {"window", &Engine::WindowEvents},                         // the window's mouse, keys, size, close and pause
    {"input and event system", &Engine::InputAndEvents},       // keys; the UI event system's pointer events
    {"start", &Engine::StartPending},                          // Start of behaviours new since the last frame
    {"fixed steps", &Engine::FixedSteps},                      // FixedUpdate; physics steps in each, its events after it
    {"start after fixed steps", &Engine::StartPending},        // behaviours added by the fixed steps
    {"update", &Engine::UpdateStep},
    {"routines and delayed calls", &Engine::RoutinesAndDelayedCalls},
    {"late update", &Engine::LateUpdateStep},
    {"particles", &Engine::ParticleStep},                      // every particle system, then their collision and trigger events
    {"rendering", &Engine::Rendering},                         // cameras by depth with their image hooks, canvases
    {"GUI", &Engine::GUIStep},                                 // immediate-mode GUI (the FPS label)
    {"present", &Engine::Present},                             // the GUI record drawn; visibility events; the screen shown
    {"end of frame", &Engine::EndOfFrame},                     // routines waiting for the end of the frame
    {"destruction", &Engine::DestroyDue},                      // deferred and delayed Destroy
    {"scene switch", &Engine::SwitchScene},                    // a LoadScene of this frame
};

std::span<const Engine::Phase> Engine::FramePhases() { return kFramePhases; }

bool Engine::RunFrame() {
    // A quit request does not cut the frame short: the remaining phases still run, and only then
    // does the result tell Run to stop.
    for (const Phase& phase : kFramePhases) {
        currentPhase_ = phase.name;
        (this->*phase.run)();
    }
    currentPhase_ = nullptr;
    return !Application::quitRequested();
}

void Engine::DeliverMainThreadWork() {
    // Virtual time moves by a fixed amount however long the work really takes. Waiting here keeps
    // the frame in which a result arrives from depending on the speed of the machine, up to the
    // time limits.
    if (virtualFrameSeconds_ > 0) {
        UrlLoader::Instance().WaitAllFinished(kVirtualClockLoadWaitMs);
        VirtualClockWaits::WaitUntilIdle(kVirtualClockWorkWait);
    }
    UrlLoader::Instance().DeliverCompleted();
    MessageQueue::Deliver();
    Console::DispatchMainThread();
}

void Engine::WindowEvents() {
    if (GameWindow* window = GameWindow::current()) window->PumpEvents();
}

void Engine::InputAndEvents() {
    Input::BeginFrame();
    UI::EventSystem::Step();  // the frame's pointer actions become UI events
}

void Engine::FixedSteps() {
    Time::State& t = Time::state();
    // Time left over is carried to the next frame. With a fixed step of 0.02 and a deltaTime of
    // 0.05, two steps run and 0.01 stays; the next such frame begins with 0.06 and runs three. The
    // small tolerance in the loop lets that third step run even when rounding leaves slightly less
    // than 0.02.
    fixedAccumulator_ += t.deltaTime;
    for (int steps = 0; fixedAccumulator_ + 1e-6 >= t.fixedDeltaTime && steps < kMaxFixedStepsPerFrame; ++steps) {
        fixedAccumulator_ -= t.fixedDeltaTime;
        // Stays set through the physics step as well, so its collision and trigger handlers also
        // count as inside the fixed step.
        t.inFixedStep = true;
        ForEachBehaviour(&Behaviour::FixedUpdate);
        if (PhysicsWorld* world = PhysicsWorld::IfCreated())
            world->Step(t.fixedDeltaTime);  // its collision and trigger events go out after the step
        t.inFixedStep = false;
    }
    // Holds only when the step limit ended the loop, since otherwise less than one step is left.
    if (fixedAccumulator_ > t.fixedDeltaTime) fixedAccumulator_ = 0;  // dropped steps are not made up
}

void Engine::UpdateStep() { ForEachBehaviour(&Behaviour::Update); }

void Engine::RoutinesAndDelayedCalls() {
    // False here and true in EndOfFrame keep the routines waiting for the end of the frame apart
    // from the others.
    scheduler_.ResumeRoutines(frame_, Time::time(), false);
    scheduler_.RunDelayedCalls(Time::time());
}

void Engine::LateUpdateStep() { ForEachBehaviour(&Behaviour::LateUpdate); }

void Engine::ParticleStep() { ParticleSystem::StepAll(Time::deltaTime()); }

void Engine::Rendering() {
    UI::Canvas::UpdateAll(true);  // canvas layout, and the meshes marked dirty rebuilt before drawing
    FrameRenderer::RenderCameras();
}

void Engine::GUIStep() {
    GUI::BeginPass();
    ForEachBehaviour(&Behaviour::OnGUI);
    GUI::EndPass();
}

void Engine::Present() { FrameRenderer::FinishFrame(); }

void Engine::EndOfFrame() { scheduler_.ResumeRoutines(frame_, Time::time(), true); }

void Engine::Pace() {
    // Virtual frames follow one another without a pause.
    if (virtualFrameSeconds_ > 0) return;
    double period = 0;
    // Vertical sync takes precedence over the target rate. A count of 2 on a 60 Hz display would
    // give 2/60 s, about 33 ms per frame.
    if (QualitySettings::vSyncCount() > 0) period = double(QualitySettings::vSyncCount()) / QualitySettings::kDisplayRefreshRate;
    else if (Application::targetFrameRate() > 0) period = 1.0 / Application::targetFrameRate();
    auto now = std::chrono::steady_clock::now();
    if (period <= 0) {
        // Kept up to date while there is no limit, so that a limit set later starts from the
        // present.
        nextFrameDue_ = now;
        return;
    }
    // Counts on from the previous due time and not from now, so a sleep that runs a little long
    // shortens the next one and the average rate holds.
    nextFrameDue_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(period));
    if (nextFrameDue_ < now) nextFrameDue_ = now;  // late: do not rush to catch up
    std::this_thread::sleep_until(nextFrameDue_);
}

int Engine::Run(long long maxFrames) {
    nextFrameDue_ = std::chrono::steady_clock::now();
    // Zero or a negative maxFrames means no limit.
    for (long long n = 0; maxFrames <= 0 || n < maxFrames; ++n) {
        if (!RunFrame()) break;
        Pace();
    }
    return Application::quitRequested() ? Application::exitCode() : 0;
}

void Engine::Reset() {
    scheduler_.Clear();
    // Works on a copy, because OnDestroy may change the list. Unlike SwitchScene, this also takes
    // the roots marked with dontDestroyOnLoad_, and objects created during the loop go with the
    // clear below.
    auto roots = objects_;
    for (const auto& go : roots)
        if (!go->IsDestroyed() && !go->transform()->parent()) DestroyNow(go.get());
    objects_.clear();
    behaviours_.clear();
    graveyard_.clear();
    destroyQueue_.clear();
    pendingScene_.clear();
    activeScene_.clear();
    frame_ = 0;
    fixedAccumulator_ = 0;
    firstFrame_ = true;
    Time::State& t = Time::state();
    t.deltaTime = t.unscaledDeltaTime = 0;
    t.time = t.levelLoadTime = 0;
    t.frameCount = 0;
    t.virtualRealtime = 0;
    t.timeScale = 1;
    if (PhysicsWorld* world = PhysicsWorld::IfCreated()) world->Reset();
    Application::state().quit = false;
    Application::state().exitCode = 0;
    Application::ClearQuitPending();
    Application::state().paused = false;
    Input::Clear();
}

}  // namespace VellumEngine
