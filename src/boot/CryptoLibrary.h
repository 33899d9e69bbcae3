#pragma once
#include <string>

namespace Quillbase::CryptoLibrary {

// OpenSSL's libcrypto, for MD5, is opened on the first digest rather than linked in: it is
// the largest library of the process and most runs hash nothing. The EVP functions keep
// their own names (CryptoLibrary.cpp forwards them); without the library they fail.

// True once the library is open with every function the shell calls (opens it if needed).
bool Available();
// Why it could not be opened; empty when it could.
std::string LoadError();
// Whether anything has opened it yet (for start-up checks and tests).
bool Opened();

}  // namespace Quillbase::CryptoLibrary
