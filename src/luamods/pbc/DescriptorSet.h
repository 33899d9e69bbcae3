#pragma once
#include <cstddef>

namespace Pbc {
// The FileDescriptorSet of descriptor.proto, which every environment knows from the start.
const unsigned char* DescriptorSetData();
std::size_t DescriptorSetSize();
}  // namespace Pbc
