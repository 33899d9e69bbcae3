// The C libraries that a run may never call are opened on first use. Where one is not
// installed, the operation that needed it fails with the library's name and dlopen's
// reason, said once on the console, and nothing crashes. Each case runs in a fresh process
// (the re-executing death-test style), so that the library is not open yet when a stand-in
// that does not exist takes its place.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/GameObject.h"
#include "engine/platform/SharedLibrary.h"
#include "engine/platform/SystemInfo.h"
#include "engine/url/UrlLoad.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/ui/Font.h"
#include "support/ConsoleCapture.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace VellumEngine;

namespace {

struct MissingLibrary;

class MissingLibraryTest : public QuillTest::EngineFixture, public ::testing::WithParamInterface<MissingLibrary> {
public:
    using EngineFixture::Frames;
    using EngineFixture::FramesUntil;
};

struct MissingLibrary {
    const char* prefix;   // the library's file names begin with this
    const char* standIn;  // the file opened instead, which does not exist
    const char* named;    // how the console line names the library
    // Uses the library the way the player does, with the console recording; returns what
    // went wrong with the operation's own failure (nothing when it failed as it should).
    std::function<std::string(MissingLibraryTest&, const QuillTest::ConsoleCapture&)> use;
};

void PrintTo(const MissingLibrary& c, std::ostream* out) { *out << c.prefix; }

// Rendering is off, as without a context: one console line with the library's reason, and
// frames with a camera still run, drawing nothing.
std::string RenderingIsOff(MissingLibraryTest& fixture, const QuillTest::ConsoleCapture& console) {
    bool on = SystemInfo::supportsRenderTextures() || SystemInfo::supportsImageEffects();
    GameObject::Create("Camera")->AddComponent<Camera>();
    fixture.Frames(3);
    if (on || SystemInfo::supportsRenderTextures()) return "rendering is on";
    if (console.Count("Rendering is off: " + std::string(fixture.GetParam().named) + " could not be opened") != 1)
        return "not one \"Rendering is off\" line naming the library";
    return "";
}

const MissingLibrary kCases[] = {
    {"libGLESv2", "libGLESv2-not-installed.so.2", "the OpenGL ES library libGLESv2", RenderingIsOff},
    {"libEGL", "libEGL-not-installed.so.1", "the EGL library libEGL", RenderingIsOff},
    {"libzip", "libzip-not-installed.so.4", "the zip library libzip",
     [](MissingLibraryTest& fixture, const QuillTest::ConsoleCapture&) -> std::string {
         // A real package, written by another zip writer than the one that is missing.
         QuillTest::TempDir dir;
         std::string package = dir / "game.apk";
         std::string write = std::string(QB_PYTHON) + " -c \"import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w')" +
                             ".writestr('assets/a.txt', 'a')\" '" + package + "'";
         if (std::system(write.c_str()) != 0) return "could not write " + package;
         auto load = UrlLoad::Start("jar:file://" + package + "!/assets/a.txt");
         if (!fixture.FramesUntil([&] { return load->isDone(); })) return "the load did not complete";
         if (load->error().find("the zip library libzip could not be opened") == std::string::npos)
             return "the load's error is \"" + load->error() + "\"";
         return "";
     }},
    {"libfreetype", "libfreetype-not-installed.so.6", "the font library FreeType",
     [](MissingLibraryTest&, const QuillTest::ConsoleCapture& console) -> std::string {
         UI::Font font;
         const UI::GlyphInfo& glyph = font.Glyph(U'A', 16, UI::FontStyle::Normal);
         if (glyph.advance != 0 || font.Metrics(16).lineHeight != 0) return "a glyph was laid out";
         if (console.Count("FreeType could not start: UI text is not laid out") != 1) return "the font did not say so";
         return "";
     }},
};

TEST_P(MissingLibraryTest, TheOperationFailsSayingWhichLibraryAndWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const MissingLibrary& c = GetParam();
    EXPECT_EXIT(
        {
            SharedLibrary::Substitute(c.prefix, c.standIn);
            QuillTest::ConsoleCapture console;
            std::string problems = c.use(*this, console);
            if (!problems.empty()) problems += "\n";
            std::string line = std::string(c.named) + " could not be opened: " + c.standIn;
            if (console.Count(line) != 1) problems += "the console does not say once \"" + line + "\"\n";
            if (console.Count("cannot open shared object file") != 1) problems += "dlopen's reason is not said once\n";
            std::fputs(problems.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Physics has nothing to give back without Bullet: the first physics call ends the process,
// saying which library is missing and why, rather than crashing somewhere inside.
TEST_F(MissingLibraryTest, WithoutBulletTheFirstPhysicsCallEndsTheRunSayingWhy) {
#if !(defined(__x86_64__) && defined(__linux__))
    GTEST_SKIP() << "Bullet is linked into the program on this processor, not opened by the first physics call";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SharedLibrary::Substitute("libBulletDynamics", "/nonexistent/libBulletDynamics.so");
            GameObject::Create("ball")->AddComponent<Rigidbody>();
        },
        "the physics library Bullet could not be opened: /nonexistent/libBulletDynamics.so: cannot open shared object file");
}

INSTANTIATE_TEST_SUITE_P(EachLibrary, MissingLibraryTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.prefix; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
