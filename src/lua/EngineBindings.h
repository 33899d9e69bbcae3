#pragma once

namespace QuillLua {

class LuaBinder;

// The engine's classes as the scripts see them (module VellumEngine). The caller opens the
// module; the UI classes go into its sub-module UI.
void RegisterEngineClasses(LuaBinder& binder);
void RegisterEngineUIClasses(LuaBinder& binder);
// The event system's classes (module VellumEngine.EventSystems) and the UI's event objects
// (module VellumEngine.Events); the caller opens the module.
void RegisterEventSystemClasses(LuaBinder& binder);
void RegisterUIEventClasses(LuaBinder& binder);
// Engine classes registered when a script first asks for them (in module VellumEngine).
void RegisterLazyEngineClasses(LuaBinder& binder);

}  // namespace QuillLua
