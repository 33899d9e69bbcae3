/*
 * Answers from the test table: the returned text goes back at once, while delivered data, if
 * present, is formatted and posted to the attached object.
 */
#include "sdk/EmulatedAndroidSdk.h"

#include "engine/MessageQueue.h"
#include "sdk/SdkTestAnswers.h"

namespace Quillbase {

std::string EmulatedAndroidSdk::vellumToAndroid(int code, const std::string& data) {
    SdkTestAnswers::Answer answer = SdkTestAnswers::For(code, data);
    if (answer.deliveredData)
        VellumEngine::MessageQueue::Post(answerObject_, "callToVellum", SdkTestAnswers::Format(code, *answer.deliveredData));
    return answer.returned;
}

}  // namespace Quillbase
