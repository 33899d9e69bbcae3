#include "net/ByteArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "net/LittleEndian.h"
#include "net/Utf8.h"

namespace GameLib::socket {
namespace {
// Positions stay within what a 32-bit position and a single allocation can serve.
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();
// Most protocol messages fit here, so building one costs a single allocation.
constexpr std::size_t kInitialCapacity = 64;
}  // namespace

void ByteArray::init() {
    reSet();
    hasStream_ = true;
}

void ByteArray::reSet() {
    data_ = {};
    position_ = 0;
    hasStream_ = false;
    hasReader_ = false;
}

void ByteArray::requireStream() const {
    if (!hasStream_) throw std::runtime_error("ByteArray: the buffer was reset; call init before using it");
}

void ByteArray::requireReader() const {
    requireStream();
    if (!hasReader_) throw std::runtime_error("ByteArray: nothing to read, no bytes were loaded");
}

// Overwrites from the current position instead of replacing the content: with 10 bytes held and
// position 0, loading 4 keeps the last 6. Even n = 0 rewinds and attaches the reader.
void ByteArray::load(const std::uint8_t* p, std::size_t n) {
    writeRaw(p, n);
    position_ = 0;
    hasReader_ = true;
}

void ByteArray::loadBytes(VellumEngine::BytesView data, int startPosition) {
    if (data.empty()) return;
    requireStream();
    if (startPosition < 0 || std::size_t(startPosition) >= data.size)
        throw std::out_of_range("ByteArray.loadBytes: start position " + std::to_string(startPosition) +
                                " is outside the data of " + std::to_string(data.size) + " bytes");
    load(data.data + startPosition, data.size - std::size_t(startPosition));
}

void ByteArray::loadBytesOffset(VellumEngine::BytesView data, int offset, int count) {
    if (data.empty()) return;
    requireStream();
    if (offset < 0 || count < 0)
        throw std::out_of_range("ByteArray.loadBytesOffset: negative offset or count (" + std::to_string(offset) + ", " +
                                std::to_string(count) + ")");
    std::size_t n = std::min(std::size_t(count), data.size);
    if (std::size_t(offset) + n > data.size)
        throw std::out_of_range("ByteArray.loadBytesOffset: " + std::to_string(n) + " bytes from offset " +
                                std::to_string(offset) + " run past the data of " + std::to_string(data.size) + " bytes");
    load(data.data + offset, n);
}

std::uint32_t ByteArray::getPosition() const {
    requireStream();
    return std::uint32_t(position_);
}

// The position may lie past the end; reads there throw, and the next non-empty write fills the gap
// with zeros.
void ByteArray::setPosition(std::int64_t position) {
    requireStream();
    if (position < 0) throw std::out_of_range("ByteArray.setPosition: negative position " + std::to_string(position));
    if (position > kMaxPosition)
        throw std::out_of_range("ByteArray.setPosition: position " + std::to_string(position) + " exceeds " +
                                std::to_string(kMaxPosition));
    position_ = std::size_t(position);
}

VellumEngine::BytesPtr ByteArray::getSendBytes() const {
    requireStream();
    return VellumEngine::MakeBytes(data_);
}

// The returned pointer is good only until the sequence next grows or is reset. position_ moves
// last, so a throw leaves it unchanged.
std::uint8_t* ByteArray::writeSpace(std::size_t n) {
    requireStream();
    std::size_t end = position_ + n;
    if (end > std::size_t(kMaxPosition) + 1) throw std::length_error("ByteArray: the buffer cannot grow past 2 GiB");
    // At least doubling keeps many small writes cheap: the first 2-byte write reserves 64 bytes,
    // and growing past those reserves 128.
    if (end > data_.capacity()) data_.reserve(std::max({end, 2 * data_.capacity(), kInitialCapacity}));
    if (end > data_.size()) data_.resize(end);  // also zero-fills a gap left by setPosition
    std::uint8_t* p = data_.data() + position_;
    position_ = end;
    return p;
}

void ByteArray::writeRaw(const void* p, std::size_t n) {
    // An empty write skips writeSpace and so fills no gap, but it still throws on a reset buffer.
    if (n) std::memcpy(writeSpace(n), p, n);
    else requireStream();
}

void ByteArray::writeShort(std::int16_t value) { le::Store(writeSpace(2), value); }
void ByteArray::writeInt(std::int32_t value) { le::Store(writeSpace(4), value); }

void ByteArray::writeNumber(double value) {
    std::int64_t v = 0;
    // Converting NaN or an out-of-range double to an integer is undefined, so these cases are
    // settled before the cast. The upper test uses 2^63 because the largest int64_t has no exact
    // double.
    if (std::isnan(value)) v = 0;
    else if (value <= -9223372036854775808.0) v = std::numeric_limits<std::int64_t>::min();
    else if (value >= 9223372036854775808.0) v = std::numeric_limits<std::int64_t>::max();
    else v = std::int64_t(value);  // the conversion drops the fraction toward zero
    le::Store(writeSpace(8), v);
}

void ByteArray::writeString(std::string_view text) {
    requireStream();
    auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Declared out here because text may become a view into it and is used until the end.
    std::string repaired;
    if (!utf8::IsValid(bytes, text.size())) {
        repaired = utf8::Decode(bytes, text.size());
        text = repaired;
    }
    // Tested after the repair, which can lengthen the text, as U+FFFD takes three bytes, and
    // before writeSpace, so that a refusal writes nothing.
    if (text.size() > kMaxStringBytes)
        throw std::length_error("ByteArray.writeString: the text has " + std::to_string(text.size()) +
                                " UTF-8 bytes, more than the limit of " + std::to_string(kMaxStringBytes));
    std::uint8_t* p = writeSpace(2 + text.size());
    le::Store(p, std::int16_t(text.size()));
    std::memcpy(p + 2, text.data(), text.size());
}

const std::uint8_t* ByteArray::readRaw(std::size_t n) {
    requireReader();
    // The position is compared first, since the subtraction would wrap if it lay past the end. At
    // position 3 of 4, a 2-byte read throws and the position stays 3.
    if (position_ > data_.size() || data_.size() - position_ < n)
        throw std::out_of_range("ByteArray: end of data, " + std::to_string(n) + " bytes wanted at position " +
                                std::to_string(position_) + " of " + std::to_string(data_.size()));
    const std::uint8_t* p = data_.data() + position_;
    position_ += n;
    return p;
}

std::int16_t ByteArray::readShort() { return le::Load<std::int16_t>(readRaw(2)); }
std::uint16_t ByteArray::readUShort() { return le::Load<std::uint16_t>(readRaw(2)); }
std::int32_t ByteArray::readInt() { return le::Load<std::int32_t>(readRaw(4)); }
std::uint32_t ByteArray::readUInt() { return le::Load<std::uint32_t>(readRaw(4)); }
// Values beyond 2^53 may be rounded: 2^53 + 1 reads as 2^53.
double ByteArray::readNumber() { return double(le::Load<std::int64_t>(readRaw(8))); }

// Called with the length already consumed; lengthWidth is the number of bytes that took, needed to
// step back over it.
std::string ByteArray::readText(std::int64_t length, std::size_t lengthWidth) {
    if (length < 0) {
        position_ -= lengthWidth;  // leave the length unread, as every failed read leaves the buffer
        throw std::runtime_error("ByteArray: negative string length " + std::to_string(length));
    }
    std::size_t left = position_ < data_.size() ? data_.size() - position_ : 0;
    // A length beyond the end is no error: 10 with 4 bytes left returns the text of those 4.
    std::size_t n = std::min(std::size_t(length), left);
    if (n == 0) return {};
    const std::uint8_t* p = data_.data() + position_;
    position_ += n;
    return utf8::Decode(p, n);
}

// The second argument must match the width of the read in the first.
std::string ByteArray::readString() { return readText(readShort(), 2); }
std::string ByteArray::readIntString() { return readText(readInt(), 4); }

}  // namespace GameLib::socket
