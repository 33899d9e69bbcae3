#include "script/ApiRegistry.h"

#include "lua/EngineBindings.h"
#include "lua/LuaBinder.h"
#include "script/Bindings.h"

namespace Quillbase {

void ApiRegistry::Register(QuillLua::LuaVM& vm) {
    QuillLua::LuaBinder b(vm);

    // 1. The global module.
    RegisterBindingUtilities(b);
    RegisterFileLoader(b);
    RegisterFileLoaderManager(b);
    RegisterRollControl(b);
    RegisterTouchIgnore(b);
    RegisterTouchTrigger(b);
    RegisterDragTrigger(b);
    RegisterScreenShot(b);
    RegisterBlurBackground(b);
    RegisterSceneLightMgr(b);
    RegisterAnimationClipOverrides(b);

    // 2. The binding layer's own module.
    b.BeginModule("QuillLua");
    b.EndModule();

    // 3. The engine, with its UI sub-module.
    b.BeginModule("VellumEngine");
    QuillLua::RegisterEngineClasses(b);
    b.BeginModule("UI");
    QuillLua::RegisterEngineUIClasses(b);
    RegisterClickArea(b);
    b.EndModule();
    b.BeginModule("EventSystems");
    QuillLua::RegisterEventSystemClasses(b);
    b.EndModule();
    b.BeginModule("Events");
    QuillLua::RegisterUIEventClasses(b);
    b.EndModule();
    b.EndModule();

    // 4. The standard library module.
    b.BeginModule("System");
    RegisterSystemClasses(b);
    b.EndModule();

    // 5. Quillbase.
    b.BeginModule("Quillbase");
    RegisterUtil(b);
    RegisterAppConst(b);
    RegisterGameManager(b);
    RegisterLuaManager(b);
    RegisterSDKManager(b);
    b.EndModule();

    // 6. GameLib.
    b.BeginModule("GameLib");
    b.BeginModule("socket");
    GameLib::socket::RegisterSocketNative(b);
    GameLib::socket::RegisterByteArray(b);
    b.EndModule();
    b.BeginModule("hostLua");
    GameLib::hostLua::RegisterHostLuaDelegate(b);
    b.EndModule();
    b.BeginModule("ui");
    GameLib::ui::RegisterUIScrollContent(b);
    GameLib::ui::RegisterUIScrollView(b);
    GameLib::ui::RegisterLinkImageText(b);
    b.EndModule();
    b.BeginModule("encrypt");
    GameLib::encrypt::RegisterEncrypt(b);
    b.EndModule();
    b.EndModule();

    // 7. Game.
    b.BeginModule("Game");
    b.BeginModule("Scene");
    Game::Scene::RegisterSceneData(b);
    Game::Scene::RegisterColliderTrigger(b);
    Game::Scene::RegisterParticleTrigger(b);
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
