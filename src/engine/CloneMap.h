#pragma once
#include <unordered_map>

#include "engine/Object.h"

namespace VellumEngine {

// The originals of an Instantiate and their copies (objects, transforms, components), so
// that a copied component can point at the copy of what its original pointed at.
class CloneMap {
public:
    void Add(const Object* original, Object* copy) { copies_[original] = copy; }
    // The copy of an object inside the copied hierarchy; an object outside it is itself.
    template <class T>
    T* CopyOf(T* original) const {
        auto found = copies_.find(original);
        return found == copies_.end() ? original : static_cast<T*>(found->second);
    }

private:
    std::unordered_map<const Object*, Object*> copies_;
};

}  // namespace VellumEngine
