#pragma once

namespace QuillLua {

class LuaBinder;

// The engine's classes as the scripts see them (module VellumEngine). The caller opens the
// module; the UI classes go into its sub-module UI.
void RegisterEngineClasses(LuaBinder& binder);
void RegisterEngineUIClasses(LuaBinder& binder);
// Engine classes registered when a script first asks for them (in module VellumEngine).
void RegisterLazyEngineClasses(LuaBinder& binder);

}  // namespace QuillLua
