#pragma once
#include <string>

namespace Quillbase {

// The platform's SDK layer as the bridge sees it (on an Android device, the Java side of
// the application). A call goes out as a code and a text and returns a text at once;
// whatever the layer reports later it posts to the bridge's scene object through the
// engine's message mechanism: MessageQueue::Post(answerObject, "callToVellum", text).
class SdkLayer {
public:
    virtual ~SdkLayer() = default;
    // The bridge attached: the scene object that gets the answers.
    virtual void Attach(const std::string& answerObject) = 0;
    // The outgoing call ("vellumToAndroid" on the current activity).
    virtual std::string vellumToAndroid(int code, const std::string& data) = 0;
};

}  // namespace Quillbase
