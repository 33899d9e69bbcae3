#include "boot/Util.h"

#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "boot/AppConst.h"
#include "boot/CryptoLibrary.h"
#include "engine/Console.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/platform/Platform.h"
#include "engine/Random.h"
#include "engine/Transform.h"
#include "log/GameLog.h"

namespace Quillbase {

using VellumEngine::Platform;
using VellumEngine::RuntimePlatform;

// An empty string marks a path not computed yet; a filled one is returned as it stands until
// ResetCaches clears it.
std::string Util::_dataPath, Util::_relativePath, Util::_contentPath;
std::vector<std::string> Util::_resSearchPaths;

namespace {
// Copies into a new string, so inserted text is not scanned again: "1.2.0" with '.' and "_" gives
// "1_2_0".
std::string ReplaceAll(std::string text, char from, const std::string& to) {
    std::string out;
    for (char c : text) {
        if (c == from) out += to;
        else out += c;
    }
    return out;
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Searches subfolders too and stops at the first regular file. Folders that hold nothing but empty
// folders count as empty, and an error during the walk ends it with false.
bool FolderHasFiles(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return false;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) return true;
    return false;
}

std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A decimal integer text: optional sign, digits, blanks around.
long double ParseInteger(const std::string& text) {
    std::string t = Trimmed(text);
    // Steps over one sign, so a lone "-" leaves no digits and is refused below, as is "+-5".
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i >= t.size() || t.find_first_not_of("0123456789", i) != std::string::npos)
        throw std::invalid_argument("Input string was not in a correct format.");
    // Length is not limited here: a text of 30 digits parses, and the range check in ToInteger
    // refuses it.
    return std::strtold(t.c_str(), nullptr);
}

double ParseDecimal(const std::string& text) {
    std::string t = Trimmed(text);
    // This character list keeps out "inf", "nan" and hexadecimal texts, which strtod would
    // otherwise accept.
    if (t.empty() || t.find_first_not_of("+-0123456789.eE") != std::string::npos)
        throw std::invalid_argument("Input string was not in a correct format.");
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Allowed characters can still be badly arranged: "1.2.3" stops at the second dot and "1e"
    // before the e, so the end is not reached.
    if (end != t.c_str() + t.size()) throw std::invalid_argument("Input string was not in a correct format.");
    // ERANGE is also set for values too small to represent; the isinf test lets those through and
    // refuses overflow alone.
    if (errno == ERANGE && std::isinf(v)) throw std::overflow_error("Value was either too large or too small for a Single.");
    return v;
}

// Numbers round to the nearest integer, halves to the even neighbour; texts must be integers.
template <class T>
T ToInteger(const Util::Convertible& o, const char* typeName) {
    long double v = 0;
    if (std::holds_alternative<std::monostate>(o)) return 0;
    if (auto* b = std::get_if<bool>(&o)) return *b ? 1 : 0;
    if (auto* d = std::get_if<double>(&o)) {
        // NaN needs its own test: both comparisons in the range check are false for it, and it
        // would reach the cast.
        if (std::isnan(*d)) throw std::overflow_error(std::string("Value was either too large or too small for an ") + typeName + ".");
        v = std::nearbyint(static_cast<long double>(*d));
    } else {
        v = ParseInteger(std::get<std::string>(o));
    }
    // Checked before the cast because converting an out-of-range floating value to an integer is
    // undefined. For Int32, 2147483647.4 has rounded to 2147483647 and passes; 2147483647.5 has
    // become 2147483648 and throws.
    if (v < static_cast<long double>(std::numeric_limits<T>::min()) || v > static_cast<long double>(std::numeric_limits<T>::max()))
        throw std::overflow_error(std::string("Value was either too large or too small for an ") + typeName + ".");
    return static_cast<T>(v);
}

// Writes two lowercase digits per byte, high half first, so byte 10 becomes "0a" and a 16-byte MD5
// digest gives 32 characters.
std::string Hex(const unsigned char* digest, unsigned length) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// UTF-16 (either order) to UTF-8, for files that carry a UTF-16 byte-order mark.
std::string Utf16ToUtf8(const std::string& bytes, size_t start, bool bigEndian) {
    std::string out;
    // Reads two bytes, so the caller must ensure that i + 1 is inside the text. The unsigned casts
    // stop bytes from 0x80 up from being sign-extended.
    auto unit = [&](size_t i) -> unsigned {
        unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // Appends one code point as one to four UTF-8 bytes; 0x20AC, for example, becomes E2 82 AC.
    auto put = [&](unsigned cp) {
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x800) out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 0x3F));
        else if (cp < 0x10000) out += char(0xE0 | cp >> 12), out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
        else out += char(0xF0 | cp >> 18), out += char(0x80 | (cp >> 12 & 0x3F)), out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
    };
    // Stops when fewer than two bytes remain, so an odd last byte is dropped.
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        unsigned u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            unsigned low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                // The extra step of 2 skips the low half, which is already used.
                put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner has no valid UTF-8 form and becomes the replacement
        // character U+FFFD.
        put((u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
    return out;
}
}  // namespace

// ---- paths ----

std::string Util::DataPath() {
    if (!_dataPath.empty()) return _dataPath;
    // Version "1.2.0" yields the folder "1_2_0", so on mobile players each version gets its own
    // data folder. A version set after the first call has no effect while the cached path stands.
    std::string folder = ReplaceAll(AppConst::Version, '.', "_");
    std::string appData = Platform::DataPath();
    if (Platform::IsMobile()) {
        _dataPath = Platform::PersistentDataPath() + "/" + folder + "/";
    } else if (Platform::Identity() == RuntimePlatform::OSXEditor) {
        // Cuts after the last slash to land beside the data folder: "/work/Assets" with version
        // 1.0 gives "/work/1_0/".
        _dataPath = appData.substr(0, appData.find_last_of('/') + 1) + folder + "/";
    } else {
        _dataPath = appData + "/ShippedContent/";
    }
    return _dataPath;
}

std::string Util::AppContentPath() {
    if (!_contentPath.empty()) return _contentPath;
    std::string appData = Platform::DataPath();
    switch (Platform::Identity()) {
        case RuntimePlatform::IPhonePlayer: _contentPath = appData + "/Raw/"; break;
        // On Android this is a URL into the application package, not a folder that FileExists or
        // GetFileText could open.
        case RuntimePlatform::Android: _contentPath = "jar:file://" + appData + "!/assets/"; break;
        default: _contentPath = appData + "/ShippedContent/"; break;
    }
    return _contentPath;
}

std::string Util::GetRelativePath() {
    if (!_relativePath.empty()) return _relativePath;
    if (Platform::IsEditor()) {
        _relativePath = "file://" + ReplaceAll(Platform::WorkingDirectory(), '\\', "/") + "/Assets/ShippedContent/";
    } else if (Platform::IsMobile() || Platform::IsConsole()) {
        _relativePath = "file:///" + DataPath();
    } else {
        _relativePath = "file://" + Platform::StreamingAssetsPath() + "/";
    }
    return _relativePath;
}

// Prefixes are joined to the name as they are, so each must bring its own trailing slash.
void Util::AddResSearchPath(const std::string& path) { _resSearchPaths.push_back(path); }

// Tries the prefixes in the order they were added, and the first existing file wins. The streaming
// assets fallback is returned without checking that it exists.
std::string Util::GetResSearchPath(const std::string& path) {
    for (const auto& prefix : _resSearchPaths)
        if (FileExists(prefix + path)) return prefix + path;
    return Platform::StreamingAssetsPath() + "/" + path;
}

// Checks the editor's prepared files; players get 0 at once. It answers -1 when the shipped
// content is empty or lacks files.txt, and -2 when the generated bindings are absent. With both
// missing, -1 is reported.
int Util::CheckRuntimeFile() {
    if (!Platform::IsEditor()) return 0;
    std::string dir = Platform::DataPath() + "/ShippedContent/";
    if (!FolderHasFiles(dir) || !FileExists(dir + "files.txt")) return -1;
    if (!FolderHasFiles(AppConst::FrameworkRoot() + "/QuillLua/Generated")) return -2;
    return 0;
}

void Util::ResetCaches() {
    _dataPath.clear();
    _relativePath.clear();
    _contentPath.clear();
    _resSearchPaths.clear();
}

// ---- conversions ----

std::int32_t Util::Int(const Convertible& o) { return ToInteger<std::int32_t>(o, "Int32"); }
std::int64_t Util::Long(const Convertible& o) { return ToInteger<std::int64_t>(o, "Int64"); }

float Util::Float(const Convertible& o) {
    double value = 0;
    if (auto* b = std::get_if<bool>(&o)) value = *b ? 1 : 0;
    else if (auto* d = std::get_if<double>(&o)) value = *d;
    else if (auto* s = std::get_if<std::string>(&o)) value = ParseDecimal(*s);
    // Rounds to two decimals after narrowing to 32 bits, which can decide the result: 2.345 is
    // stored as about 2.34500003, scales to 234.500003 and gives 2.35. Exact halves go to the even
    // side, so 0.125 gives 0.12. Nil stays 0.
    float single = static_cast<float>(value);
    double widened = single;
    return static_cast<float>(std::nearbyint(widened * 100) / 100);
}

float Util::Random(float min, float max) { return VellumEngine::Random::Range(min, max); }

// Keeps what follows the last underscore: "a_12_345" gives "345", "a_" gives an empty text, and a
// text without one comes back whole.
std::string Util::Uid(const std::string& uid) {
    size_t last = uid.find_last_of('_');
    return last == std::string::npos ? uid : uid.substr(last + 1);
}

// Whole milliseconds since the Unix epoch. It follows the system clock, so a clock adjustment can
// make a later call return less.
std::int64_t Util::GetTime() {
    using namespace std::chrono;
    double ms = duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
    return static_cast<std::int64_t>(ms);
}

// ---- scene lookups ----

VellumEngine::GameObject* Util::Child(VellumEngine::Transform* from, const std::string& subnode) {
    if (!from) return nullptr;
    VellumEngine::Transform* t = from->Find(subnode);
    return t ? t->gameObject() : nullptr;
}

VellumEngine::GameObject* Util::Peer(VellumEngine::Transform* from, const std::string& subnode) {
    // Siblings are found through the parent, so a root object has no peers and yields null.
    if (!from || !from->parent()) return nullptr;
    return Child(from->parent(), subnode);
}

void Util::ClearChild(VellumEngine::Transform* go) {
    if (!go) return;
    // Runs from the last child down, so the indices still to visit stay valid even if a child
    // leaves the list at once.
    for (int i = go->childCount() - 1; i >= 0; --i) VellumEngine::Object::Destroy(go->GetChild(i)->gameObject());
}

// ---- hashing and files ----

namespace {
// Why a digest failed: mostly that libcrypto is not there.
std::string DigestFailure() {
    return CryptoLibrary::Available() ? "the MD5 digest failed" : CryptoLibrary::LoadError();
}
}  // namespace

std::string Util::md5(const std::string& source) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!EVP_Digest(source.data(), source.size(), digest, &length, EVP_md5(), nullptr))
        throw std::runtime_error("md5() fail, error:" + DigestFailure());
    return Hex(digest, length);
}

std::string Util::md5file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    // The folder test is separate because some platforms let a stream open a folder and fail only
    // on reading.
    if (!in || std::filesystem::is_directory(file, ec))
        throw std::runtime_error("md5file() fail, error:Could not open file '" + file + "': " +
                                 (std::filesystem::is_directory(file, ec) ? "it is a folder" : std::strerror(errno)));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool digested = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    char buffer[1 << 16];
    // The last short read fails but still delivers bytes, hence the gcount test: a 70000-byte file
    // is hashed as 65536 and then 4464 bytes.
    while (digested && (in.read(buffer, sizeof buffer) || in.gcount() > 0))
        digested = EVP_DigestUpdate(ctx, buffer, size_t(in.gcount()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    digested = digested && EVP_DigestFinal_ex(ctx, digest, &length);
    // Freed before any of the throws below, so no failure leaks the context; a null context is
    // accepted.
    EVP_MD_CTX_free(ctx);
    // A read error also ends the loop. Without this test, the digest of a partly read file would
    // be returned as if complete.
    if (in.bad()) throw std::runtime_error("md5file() fail, error:Could not read file '" + file + "'");
    if (!digested) throw std::runtime_error("md5file() fail, error:" + DigestFailure());
    return Hex(digest, length);
}

// Returns the text as UTF-8 without its byte-order mark. The mark alone selects the decoding, so a
// file without one comes back byte for byte, whatever its encoding.
std::string Util::GetFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(path, ec)) throw std::runtime_error("Could not find file '" + path + "'.");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) return Utf16ToUtf8(bytes, 2, false);
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0) return Utf16ToUtf8(bytes, 2, true);
    return bytes;
}

bool Util::NetAvailable() { return Platform::Reachability() != VellumEngine::NetworkReachability::NotReachable; }
bool Util::IsWifi() { return Platform::Reachability() == VellumEngine::NetworkReachability::ReachableViaLocalAreaNetwork; }

// ---- logging ----

// The game log labels these entries with the caller captured here ("Quillbase.Util-Log(): ").
void Util::Log(const std::string& str) {
    // The log is looked up on every call, so messages go to the console while no game log exists
    // and to the log once it does.
    if (GameLog* log = GameLog::instance()) log->Info(str);
    else VellumEngine::Console::Write(VellumEngine::LogType::Log, str);
}
void Util::LogWarning(const std::string& str) {
    if (GameLog* log = GameLog::instance()) log->Warin(str);
    else VellumEngine::Console::Write(VellumEngine::LogType::Warning, str);
}
void Util::LogError(const std::string& str) {
    if (GameLog* log = GameLog::instance()) log->Error(str);
    else VellumEngine::Console::Write(VellumEngine::LogType::Error, str);
}

}  // namespace Quillbase
