#pragma once
#include <functional>

namespace VellumEngine {

class Material;
class RenderTexture;
class Texture;

// Full-screen passes.
class Graphics {
public:
    // Draws source into destination (null: the screen) through the material's passes,
    // every pass in order when pass is -1; without a material, a plain copy. The material
    // sees the source as "_MainTex".
    static void Blit(Texture* source, RenderTexture* destination, Material* material = nullptr, int pass = -1);

    // What a blit was asked to do, handed to the observer before it draws (frame
    // inspection: sizes, materials and their values as each pass sees them).
    struct BlitRecord {
        Texture* source;
        RenderTexture* destination;
        const Material* material;
        int pass;
    };
    using BlitObserver = std::function<void(const BlitRecord&)>;
    static void SetBlitObserver(BlitObserver observer);
};

}  // namespace VellumEngine
