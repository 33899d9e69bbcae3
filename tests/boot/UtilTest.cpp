#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "boot/AppConst.h"
#include "boot/Util.h"
#include "engine/GameObject.h"
#include "engine/platform/Platform.h"
#include "engine/platform/SharedLibrary.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using Quillbase::AppConst;
using Quillbase::Util;
using VellumEngine::Platform;
using VellumEngine::RuntimePlatform;

namespace {
// Sets the platform up as one of the platform classes the paths are composed for.
struct PlatformSetup {
    RuntimePlatform identity;
    // The cases below fill these by position, so a changed order would silently swap paths.
    std::string dataPath, persistent, streaming, working, version;
};

// The caches are reset because Util composes a path once and keeps it; otherwise a case would
// still see the paths of the one before.
void Apply(const PlatformSetup& p) {
    Platform::SetIdentity(p.identity);
    Platform::SetDataPath(p.dataPath);
    Platform::SetPersistentDataPath(p.persistent);
    Platform::SetStreamingAssetsPath(p.streaming);
    Platform::SetWorkingDirectory(p.working);
    AppConst::Version = p.version;
    Util::ResetCaches();
}

class UtilTest : public ::testing::Test {
protected:
    // The settings are static and outlive the test, so later tests in the same process would
    // inherit the last platform applied.
    void TearDown() override {
        Apply({RuntimePlatform::WindowsPlayer, "", "", "", "", "1.0"});
        Platform::SetWorkingDirectory("");
    }
};
}  // namespace

TEST_F(UtilTest, PathsOfEveryPlatformClass) {
    struct Case {
        PlatformSetup platform;
        std::string dataPath, contentPath, relativePath;
    };
    // Phones use the persistent folder plus the version with its dots turned to underscores:
    // "/var/mobile/Documents" and "3" give "/var/mobile/Documents/3/". The Windows player and
    // editor read the shipped content directly, without a version. The OSX editor puts the version
    // folder in the project folder, beside Assets.
    const Case cases[] = {
        {{RuntimePlatform::Android, "/data/app/game.apk", "/data/user/0/game/files", "jar:file:///data/app/game.apk!/assets",
          "/", "2.1.0"},
         "/data/user/0/game/files/2_1_0/", "jar:file:///data/app/game.apk!/assets/", "file:////data/user/0/game/files/2_1_0/"},
        {{RuntimePlatform::IPhonePlayer, "/var/app/Game.app/Data", "/var/mobile/Documents", "/var/app/Game.app/Data/Raw", "/",
          "3"},
         "/var/mobile/Documents/3/", "/var/app/Game.app/Data/Raw/", "file:////var/mobile/Documents/3/"},
        {{RuntimePlatform::WindowsPlayer, "/opt/game", "/home/u/.local/share/quillbase", "/opt/game/ShippedContent", "/", "1.0"},
         "/opt/game/ShippedContent/", "/opt/game/ShippedContent/", "file:///opt/game/ShippedContent/"},
        {{RuntimePlatform::WindowsEditor, "C:/work/proj/Assets", "C:/Users/u/AppData", "C:/work/proj/Assets/ShippedContent",
          "C:\\work\\proj", "1.2"},
         "C:/work/proj/Assets/ShippedContent/", "C:/work/proj/Assets/ShippedContent/",
         "file://C:/work/proj/Assets/ShippedContent/"},
        {{RuntimePlatform::OSXEditor, "/Users/u/proj/Assets", "/Users/u/Library", "/Users/u/proj/Assets/ShippedContent",
          "/Users/u/proj", "1.0.3"},
         "/Users/u/proj/1_0_3/", "/Users/u/proj/Assets/ShippedContent/", "file:///Users/u/proj/Assets/ShippedContent/"},
    };
    for (const Case& c : cases) {
        Apply(c.platform);
        EXPECT_EQ(Util::DataPath(), c.dataPath) << int(c.platform.identity);
        EXPECT_EQ(Util::AppContentPath(), c.contentPath) << int(c.platform.identity);
        EXPECT_EQ(Util::GetRelativePath(), c.relativePath) << int(c.platform.identity);
    }
}

TEST_F(UtilTest, PathsAreComputedOncePerProcess) {
    Apply({RuntimePlatform::Android, "/a.apk", "/p", "", "/", "1.0"});
    EXPECT_EQ(Util::DataPath(), "/p/1_0/");
    AppConst::Version = "9.9";  // too late: the data folder does not move
    EXPECT_EQ(Util::DataPath(), "/p/1_0/");
}

TEST_F(UtilTest, ResourceSearchPrefixes) {
    QuillTest::TempDir dir;
    QuillTest::WriteFile(dir / "b/icon.png", "x");
    Apply({RuntimePlatform::WindowsPlayer, dir.str(), "", dir / "content", "/", "1.0"});
    EXPECT_EQ(Util::GetResSearchPath("icon.png"), dir / "content" + "/icon.png");  // none registered: content, missing or not
    // This folder holds no icon.png, so the search has to pass over it.
    Util::AddResSearchPath(dir / "a/");
    Util::AddResSearchPath(dir.str() + "/b");  // no trailing "/": joined without one
    Util::AddResSearchPath(dir / "b/");
    EXPECT_EQ(Util::GetResSearchPath("icon.png"), dir / "b/icon.png");
    // Prefixes are tried in the order added and joined as plain text. Here the second one, "b"
    // without a slash, gives "b/icon.png" and wins; for "icon.png" above it gave "bicon.png",
    // which does not exist, so the third one matched.
    EXPECT_EQ(Util::GetResSearchPath("/icon.png"), dir.str() + "/b/icon.png");
}

TEST_F(UtilTest, Conversions) {
    using C = Util::Convertible;
    // Float rounds to two decimals: 0.125 * 100 = 12.5, which goes to 12 and gives 0.12.
    EXPECT_FLOAT_EQ(Util::Float(C(0.125)), 0.12f);  // an exact half goes to the even neighbour
    EXPECT_FLOAT_EQ(Util::Float(C(2.345)), 2.35f);  // its 32-bit value lies above the midpoint
    EXPECT_FLOAT_EQ(Util::Float(C(0.025)), 0.03f);  // 0.025 * 100 is 2.5 in 64 bits, 2.50000004 in 32
    // The nearest 32-bit value to 1.005 lies slightly below it, so the result is 1.0 and not 1.01.
    EXPECT_FLOAT_EQ(Util::Float(C(std::string("1.005"))), 1.0f);
    EXPECT_FLOAT_EQ(Util::Float(C()), 0.0f);
    // Numbers round with halves going to the even neighbour. Truncation would fail the 3.5 case,
    // and rounding halves up would fail the 2.5 case.
    EXPECT_EQ(Util::Int(C(2.5)), 2);
    EXPECT_EQ(Util::Int(C(3.5)), 4);
    EXPECT_EQ(Util::Int(C(-2.5)), -2);
    EXPECT_EQ(Util::Int(C(true)), 1);
    EXPECT_EQ(Util::Int(C()), 0);
    EXPECT_EQ(Util::Int(C(std::string(" -42 "))), -42);
    // This is 2^53 + 1, which a double cannot hold, so the text must be parsed as an integer
    // without passing through floating point.
    EXPECT_EQ(Util::Long(C(std::string("9007199254740993"))), 9007199254740993LL);
    EXPECT_EQ(Util::Long(C(1e15)), 1000000000000000LL);
    // One above the largest 32-bit int, 2147483647.
    EXPECT_THROW(Util::Int(C(2147483648.0)), std::overflow_error);
    EXPECT_THROW(Util::Int(C(std::string("12abc"))), std::invalid_argument);
    // A number with a fraction is rounded, but text with one is rejected as malformed.
    EXPECT_THROW(Util::Int(C(std::string("1.5"))), std::invalid_argument);
    EXPECT_THROW(Util::Long(C(1e19)), std::overflow_error);
    EXPECT_THROW(Util::Float(C(std::string("x"))), std::invalid_argument);
    // Every ordered comparison with NaN is false, so a check that only asks whether the value is
    // too small or too large would let it through.
    EXPECT_THROW(Util::Int(C(std::nan(""))), std::overflow_error);
}

TEST_F(UtilTest, SmallUtilities) {
    // Uid returns what follows the last underscore, or the whole text where there is none.
    EXPECT_EQ(Util::Uid("role_12_345"), "345");
    EXPECT_EQ(Util::Uid("345"), "345");
    EXPECT_EQ(Util::Uid("trailing_"), "");
    for (int i = 0; i < 200; ++i) {
        float r = Util::Random(2, 3);
        EXPECT_GE(r, 2.0f);
        EXPECT_LE(r, 3.0f);
    }
    auto now = Util::GetTime();
    EXPECT_GT(now, 1700000000000LL);  // milliseconds since the epoch, not seconds
    // A carrier network counts as available but not as wifi.
    Platform::SetReachability(VellumEngine::NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_TRUE(Util::NetAvailable());
    EXPECT_FALSE(Util::IsWifi());
    Platform::SetReachability(VellumEngine::NetworkReachability::NotReachable);
    EXPECT_FALSE(Util::NetAvailable());
    Platform::SetReachability(VellumEngine::NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_TRUE(Util::IsWifi());
    // TearDown does not touch reachability, so this test has to undo its own settings.
    Platform::ReadReachabilityFromMachine();
}

TEST_F(UtilTest, Md5OfTextsAndFiles) {
    // The RFC 1321 test suite.
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    QuillTest::TempDir dir;
    // Each text is hashed directly and as a file, and both must agree. The 62 and 80 byte inputs
    // matter because MD5 works in 64-byte blocks and its padding needs at least 9 bytes more, so
    // both take two blocks.
    for (const auto& [text, digest] : vectors) {
        EXPECT_EQ(Util::md5(text), digest);
        QuillTest::WriteFile(dir / "f.bin", text);
        EXPECT_EQ(Util::md5file(dir / "f.bin"), digest);
    }
    try {
        Util::md5file(dir / "missing.bin");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u) << e.what();
    }
    EXPECT_THROW(Util::md5file(dir.str()), std::runtime_error);  // a folder
}

// Without libcrypto (a stand-in that does not exist takes its place, in a fresh process) a
// digest is an error that names the library and the reason, never an empty or made-up one.
TEST_F(UtilTest, Md5WithoutTheCryptoLibraryFailsSayingWhy) {
    // The threadsafe style starts the test binary anew instead of only forking, so a libcrypto
    // opened by an earlier test is not carried into the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuillTest::TempDir dir;
            QuillTest::WriteFile(dir / "f.bin", "abc");
            VellumEngine::SharedLibrary::Substitute("libcrypto", "libcrypto-not-installed.so.3");
            std::string errors;
            for (const auto& digest : {std::function([] { return Util::md5("abc"); }),
                                       std::function([&] { return Util::md5file(dir / "f.bin"); })}) {
                // Each digest has its own try, so the failure of the first does not hide the
                // second. A digest that did succeed would print a line the pattern below does not
                // accept.
                try {
                    errors += "digest " + digest() + "\n";
                } catch (const std::runtime_error& e) {
                    errors += std::string(e.what()) + "\n";
                }
            }
            std::fputs(errors.c_str(), stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[error\\] the crypto library libcrypto could not be opened: [^\n]*\n"
        "md5\\(\\) fail, error:the crypto library libcrypto could not be opened: libcrypto-not-installed.so.3: "
        "cannot open shared object file[^\n]*\n"
        "md5file\\(\\) fail, error:the crypto library libcrypto could not be opened: libcrypto-not-installed.so.3");
}

TEST_F(UtilTest, FileTextHonoursTheByteOrderMark) {
    QuillTest::TempDir dir;
    QuillTest::WriteFile(dir / "plain.txt", "h\xC3\xA9llo");
    // A hex escape runs on through every hex digit; these texts work because h and l are not hex
    // digits.
    QuillTest::WriteFile(dir / "bom8.txt", "\xEF\xBB\xBFh\xC3\xA9llo");
    // The explicit length is needed because the text contains zero bytes: 2 for the mark plus 5
    // characters of 2 bytes make 12.
    QuillTest::WriteFile(dir / "bom16le.txt", std::string("\xFF\xFEh\0\xE9\0l\0l\0o\0", 12));
    QuillTest::WriteFile(dir / "bom16be.txt", std::string("\xFE\xFF\0h\0\xE9\0l\0l\0o", 12));
    for (const char* name : {"plain.txt", "bom8.txt", "bom16le.txt", "bom16be.txt"})
        EXPECT_EQ(Util::GetFileText(dir / name), "h\xC3\xA9llo") << name;
    EXPECT_THROW(Util::GetFileText(dir / "missing.txt"), std::runtime_error);
}

class UtilSceneTest : public QuillTest::EngineFixture {};

TEST_F(UtilSceneTest, ChildPeerAndClearChild) {
    using VellumEngine::GameObject;
    GameObject* root = GameObject::Create("root");
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    GameObject* c = GameObject::Create("c");
    a->transform()->SetParent(root->transform());
    b->transform()->SetParent(a->transform());
    c->transform()->SetParent(root->transform());
    EXPECT_EQ(Util::Child(root->transform(), "a/b"), b);
    EXPECT_EQ(Util::Child(root->transform(), "a/x"), nullptr);
    // Peer looks the name up from the parent, so it finds a's sibling c.
    EXPECT_EQ(Util::Peer(a->transform(), "c"), c);
    EXPECT_EQ(Util::Child(nullptr, "a"), nullptr);
    Util::ClearChild(root->transform());
    EXPECT_EQ(root->transform()->childCount(), 2);  // destruction completes at the end of the frame
    Frames(1);
    EXPECT_EQ(root->transform()->childCount(), 0);
    // b was no direct child of root; it went together with its parent a.
    EXPECT_EQ(GameObject::Find("b"), nullptr);
    Util::ClearChild(nullptr);
}
