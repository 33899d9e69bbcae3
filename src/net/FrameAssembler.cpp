/*
 * Turns received chunks into frame bodies, keeping partial progress between calls. A null body_
 * means a header is due; otherwise bodyRead_ tells how much of the body has arrived. Feed switches
 * between the two states until the chunk is used up.
 */
#include "net/FrameAssembler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "net/LittleEndian.h"

namespace GameLib::socket {

void FrameAssembler::Feed(const std::uint8_t* data, std::size_t n, std::vector<VellumEngine::BytesPtr>& bodies) {
    const std::uint8_t* const end = data + n;
    while (data < end) {
        if (!body_) {
            // A header, whole in the chunk (the common case) or finished from an earlier one.
            std::int16_t length;
            if (headRead_ == 0 && end - data >= std::ptrdiff_t(kHeaderLen)) {
                length = le::Load<std::int16_t>(data);
                data += kHeaderLen;
            } else {
                // If a chunk ends after one length byte, headRead_ stays 1 and the next call takes
                // just 2 - 1 = 1 byte here.
                const std::size_t take = std::min<std::size_t>(kHeaderLen - headRead_, std::size_t(end - data));
                std::memcpy(head_.data() + headRead_, data, take);
                headRead_ += take;
                data += take;
                if (headRead_ < kHeaderLen) return;
                // Cleared before the length is checked, so that a throw below leaves the assembler
                // at a header boundary.
                headRead_ = 0;
                length = le::Load<std::int16_t>(head_.data());
            }
            if (length < 0) throw CorruptStreamError("negative frame length " + std::to_string(length));
            if (length == 0) continue;
            body_ = std::make_shared<VellumEngine::Bytes>(std::size_t(length));
            bodyRead_ = 0;
        }
        const std::size_t take = std::min(body_->size() - bodyRead_, std::size_t(end - data));
        std::memcpy(body_->data() + bodyRead_, data, take);
        bodyRead_ += take;
        data += take;
        // The move empties body_, which is what sends the next pass back to reading a header.
        if (bodyRead_ == body_->size()) bodies.push_back(std::move(body_));
    }
}

void FrameAssembler::reset() {
    headRead_ = bodyRead_ = 0;
    body_.reset();
}

}  // namespace GameLib::socket
