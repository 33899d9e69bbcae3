#include "support/BootFixture.h"

#include <filesystem>

#include "boot/AppConst.h"
#include "boot/BootScenes.h"
#include "boot/Util.h"
#include "engine/platform/Platform.h"
#include "log/GameLog.h"

namespace QuillTest {

void BootFixture::SetUp() {
    EngineFixture::SetUp();
    namespace fs = std::filesystem;
    // The parent has to exist already, because the recursive copy creates only the lua folder and
    // what lies below it.
    fs::create_directories(dir_ / "game/ShippedContent");
    fs::copy(std::string(QB_SOURCE_DIR) + "/content/ShippedContent/lua", dir_ / "game/ShippedContent/lua",
             fs::copy_options::recursive);
    VellumEngine::Platform::SetIdentity(VellumEngine::RuntimePlatform::WindowsPlayer);
    VellumEngine::Platform::SetDataPath(dir_ / "game");
    VellumEngine::Platform::SetStreamingAssetsPath(dir_ / "game/ShippedContent");
    VellumEngine::Platform::SetPersistentDataPath(dir_ / "persistent");
    Quillbase::AppConst::Version = "1.0";
    Quillbase::Util::ResetCaches();
    Quillbase::BootScenes::Register();
}

void BootFixture::TearDown() {
    EngineFixture::TearDown();
    // The boot made the process's game log; left behind, its hook would log the next
    // test's engine errors a second time.
    Quillbase::GameLog::DestroyInstance();
    Quillbase::Util::ResetCaches();
}

void BootFixture::Content(const std::string& relative, const std::string& text) {
    WriteFile(dir_ / ("game/ShippedContent/" + relative), text);
}

void BootFixture::Boot(int frames) {
    Quillbase::BootScenes::EnterInitScene();
    Frames(frames);
}

}  // namespace QuillTest
