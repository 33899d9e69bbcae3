#pragma once
#include "engine/Object.h"

namespace VellumEngine {
class Behaviour;
}

namespace QuillLua {

class LuaVM;

// The script-side waiting routines that need the engine: QuillLua.WaitForUrl(load, co)
// resumes the coroutine once the URL load has completed, from a routine run on the
// behaviour given here (the script host).
class LuaRoutines {
public:
    static void Register(LuaVM& vm, VellumEngine::Behaviour* runner);
    static VellumEngine::Behaviour* Runner(LuaVM& vm);
};

}  // namespace QuillLua
