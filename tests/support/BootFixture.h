#pragma once
#include <string>

#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace QuillTest {

// A desktop player set up on a fresh content folder: ShippedContent/ with the shipped base
// script and framework, plus what the test writes. Boot() enters "InitScene".
class BootFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a file below ShippedContent/.
    void Content(const std::string& relative, const std::string& text);
    // Enters the boot scene and runs frames until the script host has run Game.lua.
    void Boot(int frames = 5);
    std::string ContentDir() const { return dir_ / "game/ShippedContent"; }

    TempDir dir_;
};

}  // namespace QuillTest
