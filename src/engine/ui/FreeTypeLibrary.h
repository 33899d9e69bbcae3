#pragma once
#include <string>

namespace VellumEngine::FreeTypeLibrary {

// FreeType (with libpng, brotli and libz behind it) is opened on the first font use rather
// than linked in: a run that lays out no text never needs it. Its functions keep their own
// names (FreeTypeLibrary.cpp forwards them); without the library FT_Init_FreeType fails.

// True once the library is open with every function the engine calls (opens it if needed).
bool Available();
// Why it could not be opened; empty when it could.
std::string LoadError();
// Whether anything has opened it yet (for start-up checks and tests).
bool Opened();

}  // namespace VellumEngine::FreeTypeLibrary
