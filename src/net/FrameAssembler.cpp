#include "net/FrameAssembler.h"

#include <algorithm>
#include <string>

#include "net/LittleEndian.h"

namespace GameLib::socket {

void FrameAssembler::Feed(const std::uint8_t* data, std::size_t n, BodyBatch& bodies) {
    const std::uint8_t* const end = data + n;
    while (data < end) {
        if (bodyLength_ == 0) {
            // A header, whole in the chunk (the common case) or finished from an earlier one.
            std::int16_t length;
            if (headRead_ == 0 && end - data >= std::ptrdiff_t(kHeaderLen)) {
                length = le::Load<std::int16_t>(data);
                data += kHeaderLen;
            } else {
                const std::size_t take = std::min<std::size_t>(kHeaderLen - headRead_, std::size_t(end - data));
                std::copy(data, data + take, head_.data() + headRead_);
                headRead_ += take;
                data += take;
                if (headRead_ < kHeaderLen) return;
                headRead_ = 0;
                length = le::Load<std::int16_t>(head_.data());
            }
            if (length < 0) throw CorruptStreamError("negative frame length " + std::to_string(length));
            if (length == 0) continue;
            if (end - data >= length) {  // the whole body is here: straight into the batch
                bodies.Append({data, std::size_t(length)});
                data += length;
                continue;
            }
            bodyLength_ = std::size_t(length);
            partial_.clear();
        }
        const std::size_t take = std::min(bodyLength_ - partial_.size(), std::size_t(end - data));
        partial_.insert(partial_.end(), data, data + take);
        data += take;
        if (partial_.size() == bodyLength_) {
            bodies.Append({partial_.data(), partial_.size()});
            bodyLength_ = 0;
        }
    }
}

void FrameAssembler::reset() {
    headRead_ = bodyLength_ = 0;
    partial_.clear();
}

}  // namespace GameLib::socket
