/*
 * Walks the text once, a line at a time, copying each name out of it.
 */
#include "install/ResourceList.h"

#include <string_view>

namespace Quillbase {

std::vector<std::string> ResourceList::Names(const std::string& text) {
    std::vector<std::string> names;
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        // "lua/a.lua|12" gives "lua/a.lua"; without a "|" find returns npos and substr takes the
        // whole line.
        std::string_view name = line.substr(0, line.find('|'));
        if (!name.empty()) names.emplace_back(name);
        pos = end;
        if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
    }
    return names;
}

}  // namespace Quillbase
