#pragma once
#include <cstddef>
#include <string>

#include "engine/UrlLoad.h"

namespace QuillTest {

// n bytes of a repeatable pseudo-random sequence.
std::string RandomBytes(size_t n, unsigned seed);
// The body of a completed load, as text.
std::string Body(const VellumEngine::UrlLoad& load);

}  // namespace QuillTest
