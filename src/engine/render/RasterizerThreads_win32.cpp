#include "engine/render/RasterizerThreads.h"

#include <cstdlib>
#include <string>

namespace VellumEngine {

void RasterizerThreads::ChooseForHeadless() {
    if (!std::getenv("LP_NUM_THREADS")) _putenv_s("LP_NUM_THREADS", std::to_string(kHeadless).c_str());
}

}  // namespace VellumEngine
