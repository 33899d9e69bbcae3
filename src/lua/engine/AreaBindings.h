#pragma once

namespace QuillLua {

class LuaBinder;

// The engine's classes by area, one file each in this folder. A new engine class goes into
// its area's file; EngineBindings.cpp calls these in the module's registration order.
void RegisterEngineEnums(LuaBinder& b);           // TimeAndApplicationBindings.cpp
void RegisterEngineObjects(LuaBinder& b);         // ObjectBindings.cpp
void RegisterEngineRendering(LuaBinder& b);       // RenderBindings.cpp
void RegisterEnginePhysics(LuaBinder& b);         // PhysicsBindings.cpp
void RegisterEngineTimeAndApplication(LuaBinder& b);  // TimeAndApplicationBindings.cpp
void RegisterEngineUI(LuaBinder& b);              // UIBindings.cpp, module VellumEngine.UI
void RegisterEngineSystemInfo(LuaBinder& b);      // TimeAndApplicationBindings.cpp, on first use

}  // namespace QuillLua
