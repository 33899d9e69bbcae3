#pragma once
#include <string>
#include <vector>

namespace Quillbase {

// The packaged resource list "files.txt": one entry a line ("\n", "\r\n" or "\r" ends a
// line), fields split at "|"; the first field names a file relative to the content
// location and the data folder, the others are not the installer's business.
class ResourceList {
public:
    // The first fields of the lines, in file order; empty lines and lines with an empty
    // first field are left out, as is a UTF-8 byte-order mark at the start.
    static std::vector<std::string> Names(const std::string& text);
};

}  // namespace Quillbase
