#include "script/ApiRegistry.h"

#include "lua/EngineBindings.h"
#include "lua/LuaBinder.h"
#include "script/Bindings.h"

namespace Quillbase {

void ApiRegistry::Register(QuillLua::LuaVM& vm) {
    QuillLua::LuaBinder b(vm);

    // Every class is registered on its first use (LuaBinder::Deferred): a script naming
    // it, or native code handing one to a script.
    // 1. The global module.
    b.Deferred(RegisterBindingUtilities);
    b.Deferred(RegisterFileLoader);
    b.Deferred(RegisterFileLoaderManager);
    b.Deferred(RegisterRollControl);
    b.Deferred(RegisterTouchIgnore);
    b.Deferred(RegisterTouchTrigger);
    b.Deferred(RegisterDragTrigger);
    b.Deferred(RegisterScreenShot);
    b.Deferred(RegisterBlurBackground);
    b.Deferred(RegisterSceneLightMgr);
    b.Deferred(RegisterAnimationClipOverrides);

    // 2. The binding layer's own module.
    b.BeginModule("QuillLua");
    b.EndModule();

    // 3. The engine, with its UI sub-module.
    b.BeginModule("VellumEngine");
    QuillLua::RegisterEngineClasses(b);
    b.BeginModule("UI");
    QuillLua::RegisterEngineUIClasses(b);
    b.Deferred(RegisterClickArea);
    b.EndModule();
    b.BeginModule("EventSystems");
    b.Deferred(QuillLua::RegisterEventSystemClasses);
    b.EndModule();
    b.BeginModule("Events");
    b.Deferred(QuillLua::RegisterUIEventClasses);
    b.EndModule();
    b.EndModule();

    // 4. The standard library module.
    b.BeginModule("System");
    b.Deferred(RegisterSystemClasses);
    b.EndModule();

    // 5. Quillbase.
    b.BeginModule("Quillbase");
    b.Deferred(RegisterUtil);
    b.Deferred(RegisterAppConst);
    b.Deferred(RegisterGameManager);
    b.Deferred(RegisterLuaManager);
    b.Deferred(RegisterSDKManager);
    b.EndModule();

    // 6. GameLib.
    b.BeginModule("GameLib");
    b.BeginModule("socket");
    b.Deferred(GameLib::socket::RegisterSocketNative);
    b.Deferred(GameLib::socket::RegisterByteArray);
    b.EndModule();
    b.BeginModule("hostLua");
    b.Deferred(GameLib::hostLua::RegisterHostLuaDelegate);
    b.EndModule();
    b.BeginModule("ui");
    b.Deferred(GameLib::ui::RegisterUIScrollContent);
    b.Deferred(GameLib::ui::RegisterUIScrollView);
    b.Deferred(GameLib::ui::RegisterLinkImageText);
    b.EndModule();
    b.BeginModule("encrypt");
    b.Deferred(GameLib::encrypt::RegisterEncrypt);
    b.EndModule();
    b.EndModule();

    // 7. Game.
    b.BeginModule("Game");
    b.BeginModule("Scene");
    b.Deferred(Game::Scene::RegisterSceneData);
    b.Deferred(Game::Scene::RegisterColliderTrigger);
    b.Deferred(Game::Scene::RegisterParticleTrigger);
    b.EndModule();
    b.EndModule();

    // 8. Further engine classes, registered on first use.
    b.BeginModule("VellumEngine");
    QuillLua::RegisterLazyEngineClasses(b);
    b.EndModule();

    // Classes of the global module registered before their engine base classes get
    // those classes' members when the binder finishes (its destructor).
}

}  // namespace Quillbase
