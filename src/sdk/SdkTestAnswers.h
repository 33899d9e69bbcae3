#pragma once
#include <optional>
#include <string>

namespace Quillbase {

// The fixed answers that stand in for the SDK layer where there is none (the desktop
// build, the emulated Android platform): what a call returns, and the answer delivered
// for it, if any.
class SdkTestAnswers {
public:
    struct Answer {
        std::string returned;
        std::optional<std::string> deliveredData;  // data of the answer for the same code
    };
    static Answer For(int code, const std::string& data);

    // The answer text: {"code":"CODE","data":"DATA"}, the data escaped as a JSON string
    // requires (a text without quote, backslash or control characters stays as it is).
    static std::string Format(int code, const std::string& data);
    static std::string JsonEscaped(const std::string& text);
};

}  // namespace Quillbase
