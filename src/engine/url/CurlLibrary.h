#pragma once
#include <string>

namespace VellumEngine::CurlLibrary {

// The HTTP library (libcurl) is opened on its first call rather than linked in: loading it
// and its dependency tree costs milliseconds at every start, and most runs begin without
// an HTTP load. Its functions keep their own names (CurlLibrary.cpp forwards them), so the
// HTTP code calls curl as usual; before the library is there, nothing has loaded it.

// True once the library is open with every function the shell calls (opens it if needed).
bool Available();
// Why it could not be opened; empty when it could.
std::string LoadError();
// Whether anything has opened it yet (for start-up checks and tests).
bool Opened();

}  // namespace VellumEngine::CurlLibrary
