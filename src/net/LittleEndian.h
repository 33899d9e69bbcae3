#pragma once
// Little-endian loads and stores of the wire forms; memcpy keeps them free of alignment
// assumptions and compiles to single moves on little-endian machines.
#include <bit>
#include <cstdint>
#include <cstring>

namespace GameLib::socket::le {

// Every target of the shell (x86-64, ARM phones) is little-endian, so the wire order is
// the machine's order.
static_assert(std::endian::native == std::endian::little, "the wire forms assume a little-endian machine");

template <class T>
inline T Load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void Store(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace GameLib::socket::le
