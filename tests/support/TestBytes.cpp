/*
 * Converts between raw bytes and strings that tests can compare and print. Hex and FromHex are
 * inverses as long as the text keeps to two digits and one separator for each byte.
 */
#include "support/TestBytes.h"

#include <random>

namespace QuillTest {

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    // The cast keeps the low eight bits of each draw. The standard fixes the mt19937 sequence, so
    // a seed gives the same bytes everywhere.
    for (char& c : s) c = char(gen());
    return s;
}

std::string Hex(const VellumEngine::Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

VellumEngine::Bytes FromHex(const std::string& hex) {
    VellumEngine::Bytes out;
    // Steps over two digits and a separator: "0A FF" is read at 0 and 3, giving 10 and 255.
    for (size_t i = 0; i < hex.size(); i += 3) out.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string Body(const VellumEngine::UrlLoad& load) {
    VellumEngine::BytesPtr b = load.bytes();
    return std::string(b->begin(), b->end());
}

}  // namespace QuillTest
