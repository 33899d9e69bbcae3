#include "engine/render/RasterizerThreads.h"

#include <cstdlib>
#include <string>

namespace VellumEngine {

void RasterizerThreads::ChooseForHeadless() { setenv("LP_NUM_THREADS", std::to_string(kHeadless).c_str(), 0); }

}  // namespace VellumEngine
