#pragma once
#include <string>

namespace VellumEngine::ZipLibrary {

// The zip library (libzip, with libcrypto, libbz2 and libz behind it) is opened on its first
// call rather than linked in: only installing content and jar: loads read zip files, and the
// libraries cost start-up time at every run. Its functions keep their own names
// (ZipLibrary.cpp forwards them); without the library zip_open fails and the error texts
// say which library is missing and why.

// True once the library is open with every function the shell calls (opens it if needed).
bool Available();
// Why it could not be opened; empty when it could.
std::string LoadError();
// Whether anything has opened it yet (for start-up checks and tests).
bool Opened();

}  // namespace VellumEngine::ZipLibrary
