#include "support/TestBytes.h"

#include <random>

namespace QuillTest {

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(gen());
    return s;
}

std::string Body(const VellumEngine::UrlLoad& load) {
    VellumEngine::BytesPtr b = load.bytes();
    return std::string(b->begin(), b->end());
}

}  // namespace QuillTest
