#pragma once
#include <cstddef>
#include <string>

#include "engine/url/UrlLoad.h"

namespace QuillTest {

// n bytes of a repeatable pseudo-random sequence.
std::string RandomBytes(size_t n, unsigned seed);
// Bytes written as upper-case hex pairs separated by spaces ("0A FF"), and back.
std::string Hex(const VellumEngine::Bytes& bytes);
VellumEngine::Bytes FromHex(const std::string& hex);
// The body of a completed load, as text.
std::string Body(const VellumEngine::UrlLoad& load);

}  // namespace QuillTest
