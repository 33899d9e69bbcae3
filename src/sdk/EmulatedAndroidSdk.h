#pragma once
#include <string>

#include "sdk/SdkLayer.h"

namespace Quillbase {

// The SDK layer of the emulated Android platform: answers like the desktop test table,
// but its answers travel as a device's do, through the engine's message mechanism, and
// so reach the scripts in a later frame.
class EmulatedAndroidSdk : public SdkLayer {
public:
    void Attach(const std::string& answerObject) override { answerObject_ = answerObject; }
    std::string vellumToAndroid(int code, const std::string& data) override;

private:
    std::string answerObject_;
};

}  // namespace Quillbase
