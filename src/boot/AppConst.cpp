#include "boot/AppConst.h"

#include "engine/platform/Platform.h"

namespace Quillbase {

std::string AppConst::Version = "1.0";
std::string AppConst::PcLuaPath;
std::string AppConst::PcResPath;
std::string AppConst::PcQuillbase;

std::string AppConst::FrameworkRoot() { return VellumEngine::Platform::DataPath() + "/Quillbase"; }

}  // namespace Quillbase
