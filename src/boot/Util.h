#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace VellumEngine {
class GameObject;
class Transform;
}  // namespace VellumEngine

namespace Quillbase {

// Every folder and URL the system reads or writes, composed from the platform folders and
// the application version, plus the small utilities the scripts use.
class Util {
public:
    // A script value as the conversions see it: nil, a boolean, a number or a text.
    using Convertible = std::variant<std::monostate, bool, double, std::string>;

    // Paths. Each is computed once per process; folder texts end in "/".
    static std::string DataPath();
    static std::string AppContentPath();
    static std::string GetRelativePath();
    static void AddResSearchPath(const std::string& path);
    static std::string GetResSearchPath(const std::string& path);
    static int CheckRuntimeFile();
    static bool CheckEnvironment() { return true; }
    // Forgets the cached paths and search prefixes (tests, and a player set up again).
    static void ResetCaches();

    // Conversions; out-of-range or unparsable values throw.
    static std::int32_t Int(const Convertible& o);
    static float Float(const Convertible& o);
    static std::int64_t Long(const Convertible& o);
    static float Random(float min, float max);
    static std::string Uid(const std::string& uid);
    static std::int64_t GetTime();

    // Scene lookups.
    static VellumEngine::GameObject* Child(VellumEngine::Transform* from, const std::string& subnode);
    static VellumEngine::GameObject* Peer(VellumEngine::Transform* from, const std::string& subnode);
    static void ClearChild(VellumEngine::Transform* go);

    // Hashing and files.
    static std::string md5(const std::string& source);
    static std::string md5file(const std::string& file);
    static std::string GetFileText(const std::string& path);

    static bool NetAvailable();
    static bool IsWifi();

    // Levelled logging shortcuts: the game log when there is one, else the engine console.
    static void Log(const std::string& str);
    static void LogWarning(const std::string& str);
    static void LogError(const std::string& str);

private:
    static std::string _dataPath, _relativePath, _contentPath;
    static std::vector<std::string> _resSearchPaths;
};

}  // namespace Quillbase
