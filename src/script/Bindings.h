/*
 * Declares the functions that describe native classes to the script binder. ApiRegistry passes
 * them to LuaBinder::Deferred between BeginModule and EndModule, so the module open at that
 * moment, not the C++ namespace, decides where scripts find a class.
 */
#pragma once
// Registration functions of the script faces (the *_lua.cpp files), called by the API
// registry in its fixed order.

namespace QuillLua {
// A forward declaration is enough for reference parameters and spares includers the binder's
// header.
class LuaBinder;
}

namespace Quillbase {
void RegisterBindingUtilities(QuillLua::LuaBinder& b);
// Declared in Quillbase but placed in the script module System.
void RegisterSystemClasses(QuillLua::LuaBinder& b);
void RegisterFileLoader(QuillLua::LuaBinder& b);
void RegisterFileLoaderManager(QuillLua::LuaBinder& b);
void RegisterRollControl(QuillLua::LuaBinder& b);
void RegisterScreenShot(QuillLua::LuaBinder& b);
void RegisterBlurBackground(QuillLua::LuaBinder& b);
void RegisterSceneLightMgr(QuillLua::LuaBinder& b);
void RegisterAnimationClipOverrides(QuillLua::LuaBinder& b);
void RegisterUtil(QuillLua::LuaBinder& b);
void RegisterAppConst(QuillLua::LuaBinder& b);
void RegisterGameManager(QuillLua::LuaBinder& b);
void RegisterLuaManager(QuillLua::LuaBinder& b);
void RegisterSDKManager(QuillLua::LuaBinder& b);
void RegisterTouchIgnore(QuillLua::LuaBinder& b);
void RegisterTouchTrigger(QuillLua::LuaBinder& b);
void RegisterDragTrigger(QuillLua::LuaBinder& b);
// Likewise placed in VellumEngine.UI rather than in Quillbase.
void RegisterClickArea(QuillLua::LuaBinder& b);
}  // namespace Quillbase

namespace GameLib::ui {
void RegisterUIScrollContent(QuillLua::LuaBinder& b);
void RegisterUIScrollView(QuillLua::LuaBinder& b);
void RegisterLinkImageText(QuillLua::LuaBinder& b);
}

namespace GameLib::hostLua {
void RegisterHostLuaDelegate(QuillLua::LuaBinder& b);
}

namespace GameLib::socket {
void RegisterByteArray(QuillLua::LuaBinder& b);
void RegisterSocketNative(QuillLua::LuaBinder& b);
}

namespace GameLib::encrypt {
void RegisterEncrypt(QuillLua::LuaBinder& b);
}

namespace Game::Scene {
// A definition must stay in the namespace of its declaration, or the registry's reference fails to
// link.
void RegisterSceneData(QuillLua::LuaBinder& b);
void RegisterColliderTrigger(QuillLua::LuaBinder& b);
void RegisterParticleTrigger(QuillLua::LuaBinder& b);
}
