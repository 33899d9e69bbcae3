#include <pthread.h>

#include "engine/platform/ThreadName.h"

namespace VellumEngine {

void ThreadName::SetCurrent(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace VellumEngine
