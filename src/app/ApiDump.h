#pragma once
#include <string>

namespace Quillbase {

// The text of `quillbase --dump-api`: the script host registers every class as for a game
// (classes registered on first use included), and its catalog is written out.
class ApiDump {
public:
    static std::string Text();
};

}  // namespace Quillbase
