#pragma once
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/ui/UIMesh.h"

namespace VellumEngine {
class Camera;
class RectTransform;
class Texture;
}  // namespace VellumEngine

namespace VellumEngine::UI {

class Canvas;

// Something a canvas draws: a colour, a mesh rebuilt before drawing when marked dirty, and
// a rectangle that raycasts hit unless raycastTarget is off.
class Graphic : public Behaviour {
public:
    const Color& color() const { return color_; }
    void setColor(const Color& c);
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    // The nearest canvas above (or on) this element, or null.
    Canvas* canvas() const;
    // The rectangle in local coordinates, as the mesh fills it.
    Rect GetPixelAdjustedRect() const;

    // Marks the mesh for rebuilding before the next drawing.
    virtual void SetVerticesDirty() { verticesDirty_ = true; }
    bool verticesDirty() const { return verticesDirty_; }
    // Rebuilds the mesh now when it is marked dirty.
    void Rebuild();
    const UIMesh& mesh() const { return mesh_; }
    // What the mesh is drawn with: its texture (null: plain white) and whether its texture
    // is coverage only (glyphs), drawn with the text shader.
    virtual Texture* mainTexture() const { return nullptr; }
    virtual bool drawsCoverage() const { return false; }
    // The texture of a page that mesh vertices name (glyph atlas pages); the main one here.
    virtual Texture* pageTexture(int /*page*/) const { return mainTexture(); }

    // Does a screen point hit this element? Asks the raycast filters of the element and of
    // its parents; any that answers no lets the point through.
    bool Raycast(const Vector2& screenPoint, Camera* eventCamera) const;
    // Is a screen point inside the rectangle, seen through the camera (null: an overlay)?
    bool ContainsScreenPoint(const Vector2& screenPoint, Camera* camera = nullptr) const;

    // Draw order within the canvas, set by the canvas (higher is drawn later, nearer).
    int depth() const { return depth_; }
    // The screen-space bounds of the rectangle as the canvas last laid it out; raycasts
    // test them first and look closer only inside.
    bool MayContain(const Vector2& p) const {
        return p.x >= screenBounds_.x && p.y >= screenBounds_.y && p.x <= screenBounds_.x + screenBounds_.width &&
               p.y <= screenBounds_.y + screenBounds_.height;
    }

    // Masks above the graphic, as its canvas last found them: the screen rectangle that
    // its drawing is clipped to (RectMask2D; null: none), and whether a screen point lies
    // inside every mask (for raycasts). Stencil masks are steps of the canvas's drawing.
    const Rect* drawClip() const { return drawClipped_ ? &drawClip_ : nullptr; }
    bool InsideMasks(const Vector2& p) const {
        return !raycastClipped_ || (p.x >= raycastClip_.x && p.y >= raycastClip_.y && p.x <= raycastClip_.x + raycastClip_.width &&
                                    p.y <= raycastClip_.y + raycastClip_.height);
    }

    void Awake() override;
    void OnRectTransformDimensionsChange() override { SetVerticesDirty(); }

protected:
    // Runs before every rebuild check: a graphic whose mesh refers to something that has
    // changed under it marks itself dirty here.
    virtual void BeforeRebuild() {}
    // Runs after every rebuild of the mesh.
    virtual void OnMeshRebuilt() {}
    // Fills the mesh, which still holds the last one: an override replaces every vertex
    // (overwriting them in place spares a large mesh a fresh buffer). The base clears it
    // and fills the rectangle with the colour.
    virtual void OnPopulateMesh(UIMesh& mesh);
    void CopyGraphicTo(Graphic& other) const;

private:
    friend class Canvas;
    Color color_{1, 1, 1, 1};
    bool verticesDirty_ = true;
    UIMesh mesh_;
    void UpdateScreenBounds(const Canvas& canvas);
    int depth_ = -1;
    Rect screenBounds_;
    bool drawClipped_ = false, raycastClipped_ = false;
    Rect drawClip_, raycastClip_;
};

}  // namespace VellumEngine::UI
