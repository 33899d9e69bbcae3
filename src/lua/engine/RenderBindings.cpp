// Rendering: Camera, Texture2D, Sprite.
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "lua/LuaBinder.h"
#include "lua/engine/AreaBindings.h"

namespace QuillLua {

void RegisterEngineRendering(LuaBinder& b) {
    using namespace VellumEngine;
    b.Class<Camera, Behaviour>("Camera")
        .Field("depth", &Camera::depth)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Addable()
        .End();

    b.Class<Texture2D, Object>("Texture2D")
        .Constructor([](int w, int h) { return std::make_shared<Texture2D>(w, h); })
        .Property("width", [](Texture2D& t) { return t.width(); })
        .Property("height", [](Texture2D& t) { return t.height(); })
        .Method("GetPixel", [](Texture2D& t, int x, int y) { return t.GetPixel(x, y); })
        .Method("SetPixel", [](Texture2D& t, int x, int y, Color c) { t.SetPixel(x, y, c); })
        .Method("LoadImage", [](Texture2D& t, BytesPtr data) { return data && t.LoadImage(*data); })
        .End();

    b.Class<Sprite, Object>("Sprite")
        .StaticMethod("Create", [](std::shared_ptr<Texture2D> tex, Rect r, Vector2 pivot) { return Sprite::Create(tex, r, pivot); })
        .Property("texture", [](Sprite& s) { return s.texture; })
        .Property("rect", [](Sprite& s) { return s.rect; })
        .Property("pivot", [](Sprite& s) { return s.pivot; })
        .End();
}

}  // namespace QuillLua
