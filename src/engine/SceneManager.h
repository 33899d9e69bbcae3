#pragma once
#include <functional>
#include <string>

namespace VellumEngine {

// Scenes registered by name, each with a builder that creates its objects.
class SceneManager {
public:
    using Builder = std::function<void()>;
    static void Register(const std::string& name, Builder builder);
    static bool IsRegistered(const std::string& name);
    // Takes effect at the end of the frame: objects not kept across scene changes are
    // destroyed, then the scene's builder runs.
    static void LoadScene(const std::string& name);
    static std::string activeSceneName();
};

}  // namespace VellumEngine
