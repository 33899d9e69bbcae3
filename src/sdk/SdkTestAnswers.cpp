/*
 * Supplies fixed replies by call code and builds the JSON text that carries one. For only looks up
 * the reply; the caller passes deliveredData, if set, to Format, which escapes it with
 * JsonEscaped.
 */
#include "sdk/SdkTestAnswers.h"

namespace Quillbase {

SdkTestAnswers::Answer SdkTestAnswers::For(int code, const std::string& data) {
    switch (code) {
        // The one code that echoes its data as the returned text and also delivers an answer.
        // Entries with nullopt deliver nothing.
        case 1: return {data, "test"};
        case 2: return {"Orvendel", std::nullopt};
        case 4: return {"1.0.0", std::nullopt};
        case 5: return {"99999999", std::nullopt};
        case 9: return {"iphoneXX", std::nullopt};
        case 10: return {"00:00:00:00:00:00", std::nullopt};
        case 201: return {"", data + "," + data};
        case 2000: return {"", "true"};
        case 2001: return {"", "testLoginSdkParam"};
        case 2009: return {"ml", std::nullopt};
        // An unknown code is not an error; it just delivers nothing.
        default: return {"", std::nullopt};
    }
}

std::string SdkTestAnswers::JsonEscaped(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative and pass the
        // test for values below 0x20.
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    // One hex digit for each half of the byte: 0x1b gives 1 and then b, so the
                    // escape ends in 001b.
                    out += hex[u >> 4];
                    out += hex[u & 15];
                } else {
                    out += c;  // UTF-8 sequences pass unchanged
                }
        }
    }
    return out;
}

std::string SdkTestAnswers::Format(int code, const std::string& data) {
    return "{\"code\":\"" + std::to_string(code) + "\",\"data\":\"" + JsonEscaped(data) + "\"}";
}

}  // namespace Quillbase
