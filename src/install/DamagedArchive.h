#pragma once
#include <stdexcept>

namespace Quillbase {

// The archive itself cannot be read (not a zip, a damaged entry), as opposed to a file
// that cannot be written.
class DamagedArchive : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Quillbase
