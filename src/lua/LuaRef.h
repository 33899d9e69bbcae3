#pragma once
#include <memory>

#include "lua/LuaVM.h"

namespace QuillLua {

// A reference from native code to a value kept in a VM's registry. Copies share it; the
// registry entry goes with the last copy. Once released, or once its VM has closed, it
// refers to nothing and pushes nil.
class LuaRef {
public:
    LuaRef() = default;
    // Takes a reference to the value at index idx of L.
    LuaRef(lua_State* L, int idx);

    // The VM state when the reference is usable, else null.
    lua_State* state() const {
        const VMCore* c = core();
        return c ? c->L : nullptr;
    }
    // The VM's shared part while the reference is usable (VM open), else null.
    const VMCore* core() const {
        if (!data_) return nullptr;
        const VMCore* c = data_->vm.get();
        return (c->L && !c->closing) ? c : nullptr;
    }
    bool valid() const { return state() != nullptr; }
    void Release() { data_.reset(); }
    // Pushes the value (nil when released or closed); returns false in that case.
    bool Push(lua_State* L) const;
    int ref() const { return data_ ? data_->ref : -1; }
    bool SameAs(const LuaRef& other) const { return data_ == other.data_; }

private:
    // Holding the VM's shared part keeps it readable after the VM closed (its state is
    // then null), so that checking a reference needs no atomic operation.
    struct Data {
        std::shared_ptr<VMCore> vm;
        int ref = -1;
        ~Data();
    };
    std::shared_ptr<Data> data_;
};

}  // namespace QuillLua
