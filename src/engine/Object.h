#pragma once
#include <memory>
#include <string>

namespace VellumEngine {

class GameObject;

// Base of every engine object. Objects are owned by the engine; everyone else holds a
// Handle, which turns null once the object has been destroyed. Destruction is deferred
// to the end of the frame, so a pointer obtained during a frame stays valid for it.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    virtual const std::string& name() const { return name_; }
    virtual void setName(std::string name) { name_ = std::move(name); }
    int GetInstanceID() const { return id_; }
    // True once destruction has completed; handles then report null.
    bool IsDestroyed() const { return destroyed_; }
    bool IsDestroyPending() const { return destroyPending_; }
    // Memory held outside the C++ heap's view of this object (pixels, GL storage), so that
    // a script's collector can count it.
    virtual size_t nativeBytes() const { return 0; }

    // Destroys at the end of the frame (or after the delay, in seconds of game time).
    static void Destroy(Object* object, float delaySeconds = 0);
    // Keeps a root object (and its children) alive across scene changes.
    static void DontDestroyOnLoad(Object* object);
    // Clones a scene object or builds an instance of a resource template.
    static GameObject* Instantiate(Object* original);

protected:
    Object();
    explicit Object(std::string name);
    // Runs when the object is destroyed (not for components): frees what it holds outside
    // memory, such as GL objects.
    virtual void OnDestroyed() {}

private:
    friend class Engine;
    std::string name_;
    int id_;
    bool destroyed_ = false;
    bool destroyPending_ = false;
};

// A weak reference to an engine object; null once the object is destroyed.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(T* object) {  // NOLINT: implicit on purpose, handles are taken everywhere
        if (object) ref_ = std::static_pointer_cast<T>(object->shared_from_this());
    }
    Handle(const std::shared_ptr<T>& object) : ref_(object) {}  // NOLINT

    T* get() const {
        T* p = ref_.lock().get();
        return (p && !p->IsDestroyed()) ? p : nullptr;
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Handle& o) const { return get() == o.get(); }
    void reset() { ref_.reset(); }

private:
    std::weak_ptr<T> ref_;
};

}  // namespace VellumEngine
