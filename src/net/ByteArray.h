#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bytes.h"

namespace GameLib::socket {

// The binary read/write buffer of the game protocol: a growable byte sequence with one
// current position, little-endian values without padding. Writes overwrite at the
// position and extend the sequence; reads need a reader, which the first load attaches.
// Failures are thrown as std::runtime_error (std::out_of_range for end of data); the
// buffer keeps what it held before the failing call.
class ByteArray {
public:
    // Longest text writeString accepts: its UTF-8 length must fit the signed 16-bit field.
    static constexpr std::size_t kMaxStringBytes = 32767;

    ByteArray() { init(); }

    // Drops the content and starts a new empty sequence at position 0, with no reader.
    void init();
    // Drops the sequence and the reader; until init only absent loads and getLength work.
    void reSet();

    // Writes data[startPosition..] at the position, rewinds to 0 and attaches the reader.
    // Absent or empty data does nothing.
    void loadBytes(VellumEngine::BytesView data, int startPosition = 0);
    // Writes min(count, size) bytes of data from offset at the position, rewinds to 0 and
    // attaches the reader. Absent or empty data does nothing.
    void loadBytesOffset(VellumEngine::BytesView data, int offset, int count);

    std::uint32_t getPosition() const;
    void setPosition(std::int64_t position);
    std::int64_t getLength() const { return hasStream_ ? std::int64_t(data_.size()) : 0; }
    // A copy of the whole sequence, whatever the position.
    VellumEngine::BytesPtr getSendBytes() const;

    void writeByte(std::uint8_t value) { writeRaw(&value, 1); }
    void writeBoolean(bool value) { writeByte(value ? 1 : 0); }
    void writeShort(std::int16_t value);
    void writeInt(std::int32_t value);
    // The value truncated toward zero to a signed 64-bit integer (saturating; NaN gives 0).
    void writeNumber(double value);
    // The UTF-8 length as a signed 16-bit field, then the bytes; ill-formed UTF-8 is
    // written as U+FFFD. Texts over kMaxStringBytes fail with nothing written.
    void writeString(std::string_view text);

    std::int8_t readByte() { return std::int8_t(*readRaw(1)); }
    std::uint8_t readUByte() { return *readRaw(1); }
    bool readBoolean() { return *readRaw(1) != 0; }
    std::int16_t readShort();
    std::uint16_t readUShort();
    std::int32_t readInt();
    std::uint32_t readUInt();
    double readNumber();
    // A 2-byte (readString) or 4-byte (readIntString) signed length, then up to that many
    // bytes (fewer when the sequence ends first), decoded as UTF-8 with U+FFFD.
    std::string readString();
    std::string readIntString();

    // The sequence itself, for native callers that want no copy.
    const VellumEngine::Bytes& bytes() const { return data_; }

private:
    void requireStream() const;
    void requireReader() const;
    // Room for n bytes at the position (zero-filling any gap); advances the position.
    std::uint8_t* writeSpace(std::size_t n);
    void writeRaw(const void* p, std::size_t n);
    // n bytes at the position, advancing it; throws at end of data.
    const std::uint8_t* readRaw(std::size_t n);
    std::string readText(std::int64_t length, std::size_t lengthWidth);
    void load(const std::uint8_t* p, std::size_t n);

    VellumEngine::Bytes data_;
    std::size_t position_ = 0;
    bool hasStream_ = false;
    bool hasReader_ = false;
};

}  // namespace GameLib::socket
