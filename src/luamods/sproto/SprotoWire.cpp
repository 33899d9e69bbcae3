/*
 * Walks an encoded struct with two cursors, word_ over the field words and dataOffset_ over the
 * data parts. Open must succeed first; Next is then called until it returns 0 or -1, and IntegerOf
 * turns an item into a number.
 */
#include "SprotoWire.h"

namespace Sproto {

bool StructReader::Open(const std::uint8_t* data, std::size_t size) {
    data_ = data;
    size_ = size;
    word_ = 0;
    tag_ = -1;
    if (size < 2) return false;
    fieldCount_ = std::size_t(data[0]) | std::size_t(data[1]) << 8;
    dataOffset_ = 2 + 2 * fieldCount_;
    return dataOffset_ <= size;
}

int StructReader::Next(Item& item) {
    while (word_ < fieldCount_) {
        const std::uint8_t* w = data_ + 2 + 2 * word_++;
        const unsigned value = unsigned(w[0]) | unsigned(w[1]) << 8;
        // From tag_ -1, a word of 3 skips tags 0 and 1, so the next field is tag 2.
        if (value & 1) {  // skips (value + 1) / 2 tags
            tag_ += (value + 1) / 2;
            continue;
        }
        item.tag = ++tag_;
        if (value != 0) {
            item.inData = false;
            // Word 12 holds the value 5; word 0 is reserved for fields with a data part.
            item.value = std::int64_t(value / 2) - 1;
            return 1;
        }
        if (size_ - dataOffset_ < 4) return -1;
        const std::uint32_t len = ReadU32(data_ + dataOffset_);
        if (size_ - dataOffset_ - 4 < len) return -1;
        item.inData = true;
        item.data = data_ + dataOffset_ + 4;
        item.size = len;
        dataOffset_ += 4 + std::size_t(len);
        return 1;
    }
    return 0;
}

bool StructReader::IntegerOf(const Item& item, std::int64_t& out) {
    if (!item.inData) {
        out = item.value;
        return true;
    }
    if (item.size == 4) {
        // The signed cast extends the sign: 0xffffffff becomes -1.
        out = std::int32_t(ReadU32(item.data));
        return true;
    }
    if (item.size == 8) {
        out = std::int64_t(ReadU64(item.data));
        return true;
    }
    return false;
}

}  // namespace Sproto
