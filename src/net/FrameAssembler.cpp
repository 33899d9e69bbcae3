#include "net/FrameAssembler.h"

#include <string>

#include "net/LittleEndian.h"

namespace GameLib::socket {

std::span<std::uint8_t> FrameAssembler::space() {
    if (msgLen_ == 0) return {headBuffer_.data() + headRead_, kHeaderLen - headRead_};
    return {bodyBuffer_->data() + readNum_, msgLen_ - readNum_};
}

VellumEngine::BytesPtr FrameAssembler::commit(std::size_t n) {
    if (msgLen_ == 0) {
        headRead_ += n;
        if (headRead_ < kHeaderLen) return nullptr;
        headRead_ = 0;
        const std::int16_t length = le::Load<std::int16_t>(headBuffer_.data());
        if (length < 0) throw CorruptStreamError("negative frame length " + std::to_string(length));
        if (length == 0) return nullptr;
        msgLen_ = std::size_t(length);
        readNum_ = 0;
        bodyBuffer_ = std::make_shared<VellumEngine::Bytes>(msgLen_);
        return nullptr;
    }
    readNum_ += n;
    if (readNum_ < msgLen_) return nullptr;
    msgLen_ = readNum_ = 0;
    return std::move(bodyBuffer_);
}

void FrameAssembler::reset() {
    headRead_ = msgLen_ = readNum_ = 0;
    bodyBuffer_.reset();
}

}  // namespace GameLib::socket
