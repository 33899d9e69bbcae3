#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MessageQueue.h"
#include "engine/Object.h"
#include "engine/platform/Platform.h"
#include "lua/LuaError.h"
#include "script/LuaManager.h"
#include "sdk/EmulatedAndroidSdk.h"
#include "sdk/SDKManager.h"
#include "sdk/SdkTestAnswers.h"
#include "support/ConsoleCapture.h"
#include "support/EngineFixture.h"

using namespace Quillbase;
using VellumEngine::GameObject;
using VellumEngine::Platform;
using VellumEngine::RuntimePlatform;

namespace {

// Records what reaches the global script function "callToVellum", raw and decoded.
constexpr const char* kRecorder = R"(
    answers, decoded = {}, {}
    local cjson = require "cjson"
    function callToVellum(text)
        answers[#answers + 1] = text
        local ok, value = pcall(cjson.decode, text)
        decoded[#decoded + 1] = ok and (value.code .. "|" .. value.data) or ("not JSON: " .. tostring(value))
    end
    function recorded(which, i) return (which == "raw" and answers or decoded)[i] end
    function recordedCount() return #answers end
)";

class SdkBridgeTest : public QuillTest::EngineFixture {
protected:
    // An empty factory and the Windows identity undo what a test may have set, so that no later
    // test starts as Android or with ThreadedLayer installed.
    void TearDown() override {
        SDKManager::SetAndroidLayerFactory({});
        Platform::SetIdentity(RuntimePlatform::WindowsPlayer);
        EngineFixture::TearDown();
    }

    // The boot object with a script host that records answers, and the bridge.
    SDKManager* Bridge(RuntimePlatform platform, bool withHost = true) {
        // The identity has to be in place before the component exists: tests read layer() straight
        // after Bridge returns, and the result depends on the platform.
        Platform::SetIdentity(platform);
        root_ = GameObject::Create("Driver");
        if (withHost) AddHost();
        return root_->AddComponent<SDKManager>();
    }
    LuaManager* AddHost() {
        auto* host = root_->AddComponent<LuaManager>();
        // The recorder assigns new empty tables, so the count starts at zero for a replacement
        // host too.
        host->LuaDoString(kRecorder);
        return host;
    }
    // Copies the record out of Lua through the recorder's own functions, so it works only while
    // those are defined. "raw" selects the texts as received; any other value selects the decoded
    // "code|data" form. A null host means the current LuaManager::instance.
    std::vector<std::string> Answers(const char* which = "raw", LuaManager* host = nullptr) {
        host = host ? host : LuaManager::instance.get();
        std::vector<std::string> out;
        int n = int((*host->CallFunction("recordedCount"))[0].number());
        // Lua tables count from 1: with two answers this asks for entries 1 and 2.
        for (int i = 1; i <= n; ++i) out.push_back((*host->CallFunction("recorded", std::string(which), i))[0].string());
        return out;
    }

    // Not owned by the fixture. Bridge replaces it on each call, and AddHost dereferences it, so
    // Bridge must run first.
    GameObject* root_ = nullptr;
};

TEST_F(SdkBridgeTest, DesktopAnswersFromTheTestTableAtOnce) {
    // A code can return a value, deliver answers, do both or do neither, so the two results are
    // listed apart: 1 does both, 2 only returns, 201 only delivers, and -5 does neither.
    struct Case {
        int code;
        std::string data, returned;
        std::vector<std::string> delivered;
    };
    const std::vector<Case> cases = {
        {1, "abc", "abc", {R"({"code":"1","data":"test"})"}},
        {2, "", "Orvendel", {}},
        {3, "x", "", {}},
        {4, "", "1.0.0", {}},
        {5, "", "99999999", {}},
        {9, "", "iphoneXX", {}},
        {10, "", "00:00:00:00:00:00", {}},
        {201, "a", "", {R"({"code":"201","data":"a,a"})"}},
        {2000, "", "", {R"({"code":"2000","data":"true"})"}},
        {2001, "", "", {R"({"code":"2001","data":"testLoginSdkParam"})"}},
        {2009, "", "ml", {}},
        {-5, "neg", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        // Each case gets a fresh world, so no earlier Driver object or host remains beside the new
        // one.
        VellumEngine::Engine::Instance().Reset();
        SDKManager* sdk = Bridge(RuntimePlatform::WindowsPlayer);
        EXPECT_EQ(sdk->layer(), nullptr);
        // Capturing starts after Bridge, so that messages[0] below is the line ucall writes and
        // not one from the setup.
        QuillTest::ConsoleCapture console;
        EXPECT_EQ(sdk->ucall(c.code, c.data), c.returned);
        // Delivered before ucall returned: no frame has run.
        EXPECT_EQ(Answers(), c.delivered);
        auto messages = console.messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0].text, "ucall:" + std::to_string(c.code) + "," + c.data);
        EXPECT_EQ(messages[0].type, VellumEngine::LogType::Log);
        for (const auto& answer : c.delivered) EXPECT_EQ(console.Count("callToVellum:" + answer), 1);
    }
}

TEST_F(SdkBridgeTest, AnswerDataIsEscapedAsJsonStrings) {
    struct Case {
        std::string data, escaped;
    };
    const std::vector<Case> cases = {
        {"plain text, 中文 / ok", "plain text, 中文 / ok"},  // byte for byte
        {"say \"hi\"", R"(say \"hi\")"},
        {"C:\\dir\\", R"(C:\\dir\\)"},
        {"line1\nline2\r\ttab", R"(line1\nline2\r\ttab)"},
        {std::string("nul\0bell\x07\x1f", 10), R"(nul\u0000bell\u0007\u001f)"},
        {"\b\f", R"(\b\f)"},
    };
    SDKManager* sdk = Bridge(RuntimePlatform::WindowsPlayer);
    // The escaping is checked by itself first, so a fault there can be told from one in the
    // delivery.
    for (const Case& c : cases) EXPECT_EQ(SdkTestAnswers::JsonEscaped(c.data), c.escaped);
    int n = 0;
    for (const Case& c : cases) {
        // Code 201 sends its data back twice with a comma between, which makes it a probe for any
        // text: "a" arrives as "a,a".
        sdk->ucall(201, c.data);
        ++n;
        auto raw = Answers("raw"), decoded = Answers("decoded");
        // One host records the whole loop, so the count grows by one per case. Stopping here also
        // keeps back() off an empty vector.
        ASSERT_EQ(int(raw.size()), n);
        EXPECT_EQ(raw.back(), "{\"code\":\"201\",\"data\":\"" + c.escaped + "," + c.escaped + "\"}");
        EXPECT_EQ(decoded.back(), "201|" + c.data + "," + c.data);  // valid JSON holding the data itself
    }
}

TEST_F(SdkBridgeTest, CallToVellumReachesTheScriptsOnceUnchanged) {
    SDKManager* sdk = Bridge(RuntimePlatform::WindowsPlayer);
    QuillTest::ConsoleCapture console;
    // Not valid JSON as a whole, because text follows the object. The recorder's pcall turns the
    // decoding error into a record, so nothing is raised back into callToVellum.
    const std::string answer = "{\"anything\": [1, 2]} \"raw\" 文本";
    sdk->callToVellum(answer);
    EXPECT_EQ(Answers(), std::vector<std::string>{answer});
    EXPECT_EQ(console.Count("callToVellum:" + answer), 1);
}

TEST_F(SdkBridgeTest, AnswersBeforeTheScriptHostAreDroppedAfterTheConsoleLine) {
    SDKManager* sdk = Bridge(RuntimePlatform::WindowsPlayer, /*withHost=*/false);
    QuillTest::ConsoleCapture console;
    EXPECT_EQ(sdk->ucall(1, "early"), "early");
    EXPECT_EQ(console.Count(R"(callToVellum:{"code":"1","data":"test"})"), 1);
    LuaManager* host = AddHost();
    sdk->callToVellum("late");
    // Only "late" is there: the earlier answer was not kept for a host that came afterwards.
    EXPECT_EQ(Answers("raw", host), std::vector<std::string>{"late"});

    // A destroyed host is looked up again: a new one on the object gets the next answer.
    VellumEngine::Object::Destroy(host);
    // A frame passes before the next answer, so the test does not depend on the host vanishing
    // inside Destroy.
    Frames(1);
    sdk->callToVellum("nobody");  // no host now: console only
    EXPECT_EQ(console.Count("callToVellum:nobody"), 1);
    LuaManager* next = AddHost();
    sdk->callToVellum("again");
    EXPECT_EQ(Answers("raw", next), std::vector<std::string>{"again"});
}

TEST_F(SdkBridgeTest, AScriptErrorInTheAnswerReachesTheCaller) {
    SDKManager* sdk = Bridge(RuntimePlatform::WindowsPlayer);
    // Redefining the global replaces the recorder's handler in the same Lua state.
    LuaManager::instance->LuaDoString("function callToVellum(t) error('handler failed on ' .. t) end");
    // Desktop answers are delivered inside ucall, so the Lua error unwinds through it and the
    // caller gets no return value.
    EXPECT_THROW(sdk->ucall(1, "x"), QuillLua::LuaError);
    EXPECT_THROW(sdk->callToVellum("y"), QuillLua::LuaError);
    EXPECT_EQ(sdk->ucall(4), "1.0.0");  // no answer for 4: nothing raised
}

TEST_F(SdkBridgeTest, ShowLogGatesOnlyTheLogMethod) {
    SDKManager* sdk = Bridge(RuntimePlatform::WindowsPlayer);
    QuillTest::ConsoleCapture console;
    EXPECT_TRUE(sdk->showLog());
    sdk->log("first note");
    sdk->showLogEnable(false);
    sdk->log("second note");
    // Logging is off at this point, yet the lines of ucall and callToVellum must still appear.
    sdk->ucall(3, "still");
    sdk->callToVellum("written");
    sdk->showLogEnable(true);
    sdk->log("third note");
    EXPECT_EQ(console.Count("first note"), 1);
    EXPECT_EQ(console.Count("second note"), 0);
    EXPECT_EQ(console.Count("third note"), 1);
    EXPECT_EQ(console.Count("ucall:3,still"), 1);
    EXPECT_EQ(console.Count("callToVellum:written"), 1);
}

TEST_F(SdkBridgeTest, EmulatedAndroidAnswersThroughTheMessageQueueInALaterFrame) {
    SDKManager* sdk = Bridge(RuntimePlatform::Android);
    // With no factory installed, the Android identity gets the emulated layer.
    ASSERT_NE(dynamic_cast<EmulatedAndroidSdk*>(sdk->layer()), nullptr);
    QuillTest::ConsoleCapture console;
    EXPECT_EQ(sdk->ucall(4, ""), "1.0.0");
    EXPECT_EQ(sdk->ucall(1, "abc"), "abc");
    EXPECT_EQ(sdk->ucall(201, "q\""), "");
    EXPECT_EQ(sdk->ucall(3, "none"), "");
    EXPECT_TRUE(Answers().empty());  // nothing before the next frame
    // Even the console line is absent, so callToVellum itself has not run yet; only ucall's return
    // values are immediate.
    EXPECT_EQ(console.Count("callToVellum:"), 0);
    Frames(1);
    // Codes 4 and 3 only return, so two of the four calls leave an answer, in call order. The
    // quote in q" is escaped in both copies.
    EXPECT_EQ(Answers(), (std::vector<std::string>{R"({"code":"1","data":"test"})", R"({"code":"201","data":"q\",q\""})"}));
    Frames(3);
    EXPECT_EQ(Answers().size(), 2u);  // once each
    EXPECT_EQ(console.Count("ucall:1,abc"), 1);
}

TEST_F(SdkBridgeTest, AFailingAnswerHandlerOnAndroidIsLoggedAndTheFramesGoOn) {
    SDKManager* sdk = Bridge(RuntimePlatform::Android);
    LuaManager::instance->LuaDoString(
        "seen = 0 function callToVellum(t) seen = seen + 1 if seen == 1 then error('first answer rejected') end end");
    QuillTest::ConsoleCapture console;
    sdk->ucall(1, "a");
    sdk->ucall(2000);
    Frames(2);
    lua_State* L = LuaManager::instance->lua()->L();
    lua_getglobal(L, "seen");
    EXPECT_EQ(lua_tonumber(L, -1), 2);  // the second answer still arrived
    lua_pop(L, 1);
    bool logged = false;
    for (const auto& m : console.messages())
        logged = logged || (m.type == VellumEngine::LogType::Error && m.text.find("first answer rejected") != std::string::npos &&
                            m.text.find("stack traceback") != std::string::npos);  // a script error, with its traceback
    EXPECT_TRUE(logged);
}

// A device build's SDK layer answers from its own threads; the answers arrive on the main
// thread in a later frame.
class ThreadedLayer : public SdkLayer {
public:
    // Keeps the name that Post needs to address the object receiving the answers.
    void Attach(const std::string& answerObject) override { object_ = answerObject; }
    std::string vellumToAndroid(int code, const std::string& data) override {
        // The lambda captures copies instead of this, so the worker shares no state with the
        // layer.
        std::thread worker([object = object_, code, data] {
            VellumEngine::MessageQueue::Post(object, "callToVellum", "async " + std::to_string(code) + " " + data);
        });
        // Joining guarantees that the message is queued before ucall returns, so one frame is
        // enough to deliver it. It still does not arrive earlier, since posting from the worker
        // only queues it.
        worker.join();
        return "sync " + data;
    }

private:
    std::string object_;
};

TEST_F(SdkBridgeTest, AnAndroidBuildCanInstallItsOwnLayer) {
    // Must come before Bridge, whose component takes its layer from the factory.
    SDKManager::SetAndroidLayerFactory([] { return std::make_unique<ThreadedLayer>(); });
    SDKManager* sdk = Bridge(RuntimePlatform::Android);
    EXPECT_EQ(sdk->ucall(77, "payload"), "sync payload");
    EXPECT_TRUE(Answers().empty());
    Frames(1);
    EXPECT_EQ(Answers(), std::vector<std::string>{"async 77 payload"});

    // Other platforms answer from the table, whatever layer Android would get.
    VellumEngine::Engine::Instance().Reset();
    // The factory is still installed here, so a null layer shows that the platform decides. The
    // table has nothing for 77, hence the empty return.
    SDKManager* desktop = Bridge(RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(desktop->layer(), nullptr);
    EXPECT_EQ(desktop->ucall(77, "payload"), "");
}

}  // namespace
