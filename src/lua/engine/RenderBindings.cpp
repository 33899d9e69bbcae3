// Rendering: textures, render textures and the temporary pool, sprites, shaders and their
// global values, materials, full-screen passes, cameras, meshes and renderers.
#include "lua/engine/AreaBindings.h"

#include "engine/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "lua/LuaBinder.h"

namespace QuillLua {
namespace {
using namespace VellumEngine;

// Turns the raw pointer a binding receives into a shared_ptr that joins the object's existing
// owners, so a material, mesh or global slot can hold it after the script drops its own reference.
// Building a new shared_ptr from the raw pointer instead would start a second owner count and
// delete the object twice. The object must already be owned by a shared_ptr, or shared_from_this
// has nothing to join. Null stays null, which lets setters use it to clear a slot.
template <class T>
std::shared_ptr<T> Keep(T* object) {
    return object ? std::static_pointer_cast<T>(object->shared_from_this()) : nullptr;
}

// Constants are plain integers under the enum's name. They are typed in by hand and not taken from
// the C++ enumerators, so a change to the engine's values has to be repeated here.
void RegisterEnums(LuaBinder& b) {
    b.Class<FilterMode>("FilterMode").Constant("Point", 0).Constant("Bilinear", 1).Constant("Trilinear", 2).End();
    b.Class<TextureWrapMode>("TextureWrapMode").Constant("Repeat", 0).Constant("Clamp", 1).Constant("Mirror", 2).End();
    // The values are not consecutive: no constant here has the value 2, so a script can't count
    // from one format to the next.
    b.Class<TextureFormat>("TextureFormat").Constant("Alpha8", 1).Constant("RGB24", 3).Constant("RGBA32", 4).End();
    // Default is 7, not 0. The render texture bindings below fall back to the enumerator Default
    // when a script leaves the format out, so zero and "not given" are different requests.
    b.Class<RenderTextureFormat>("RenderTextureFormat").Constant("ARGB32", 0).Constant("Default", 7).End();
    // SolidColor and Color are two names for the same value, 2. A script may use either, but a
    // flag read back from a camera can't tell which name was used.
    b.Class<CameraClearFlags>("CameraClearFlags")
        .Constant("Skybox", 1)
        .Constant("SolidColor", 2)
        .Constant("Color", 2)
        .Constant("Depth", 3)
        .Constant("Nothing", 4)
        .End();
    // These values are bit sets. DontSave is the three flags above it together, 4 + 16 + 32 = 52,
    // and HideAndDontSave is 52 plus the bits 1 and 8, which have no constant of their own here.
    // Changing a single flag means working out both sums again.
    b.Class<HideFlags>("HideFlags")
        .Constant("None", 0)
        .Constant("DontSaveInEditor", 4)
        .Constant("DontSaveInBuild", 16)
        .Constant("DontUnloadUnusedAsset", 32)
        .Constant("DontSave", 52)
        .Constant("HideAndDontSave", 61)
        .End();
    b.Class<PrimitiveType>("PrimitiveType")
        .Constant("Sphere", 0)
        .Constant("Capsule", 1)
        .Constant("Cylinder", 2)
        .Constant("Cube", 3)
        .Constant("Plane", 4)
        .Constant("Quad", 5)
        .End();
}

void RegisterTextures(LuaBinder& b) {
    b.Class<Texture, Object>("Texture")
        .Property("width", [](Texture& t) { return t.width(); })
        .Property("height", [](Texture& t) { return t.height(); })
        .Property("filterMode", [](Texture& t) { return t.filterMode(); }, [](Texture& t, FilterMode m) { t.setFilterMode(m); })
        .Property("wrapMode", [](Texture& t) { return t.wrapMode(); }, [](Texture& t, TextureWrapMode m) { t.setWrapMode(m); })
        .Property("texelSize", [](Texture& t) {
            Vector4 s = t.texelSize();
            return Vector2{s.x, s.y};
        })
        .End();

    b.Class<Texture2D, Texture>("Texture2D")
        .Constructor(Defaults(2), [](int w, int h, std::optional<TextureFormat> format, std::optional<bool> mipChain) {
            return std::make_shared<Texture2D>(w, h, format.value_or(TextureFormat::RGBA32), mipChain.value_or(false));
        })
        .Property("format", [](Texture2D& t) { return t.format(); })
        .Method("GetPixel", [](Texture2D& t, int x, int y) { return t.GetPixel(x, y); })
        .Method("SetPixel", [](Texture2D& t, int x, int y, Color c) { t.SetPixel(x, y, c); })
        .Method("Apply", Defaults(1), [](Texture2D& t, std::optional<bool> mips) { t.Apply(mips.value_or(true)); })
        .Method("ReadPixels", Defaults(1), [](Texture2D& t, Rect source, int x, int y, std::optional<bool>) { t.ReadPixels(source, x, y); })
        .Method("LoadImage", [](Texture2D& t, BytesPtr data) { return data && t.LoadImage(*data); })
        .Method("EncodeToPNG", [](Texture2D& t) { return MakeBytes(t.EncodeToPNG()); })
        .End();

    b.Class<RenderTexture, Texture>("RenderTexture")
        .Constructor(Defaults(1), [](int w, int h, int depth, std::optional<RenderTextureFormat> format) {
            Texture::CheckSize("RenderTexture", w, h);
            RenderTexture::CheckDepth("RenderTexture", depth);
            return std::make_shared<RenderTexture>(w, h, depth, format.value_or(RenderTextureFormat::Default));
        })
        .Property("depth", [](RenderTexture& t) { return t.depth(); })
        .Property("format", [](RenderTexture& t) { return t.format(); })
        .Method("Create", [](RenderTexture& t) { return t.Create(); })
        .Method("Release", [](RenderTexture& t) { t.Release(); })
        .Method("IsCreated", [](RenderTexture& t) { return t.IsCreated(); })
        .Method("DiscardContents", [](RenderTexture& t) { t.DiscardContents(); })
        .StaticProperty("active", [] { return RenderTexture::active(); }, [](RenderTexture* t) { RenderTexture::setActive(t); })
        .StaticMethod("GetTemporary", Defaults(2),
                      [](int w, int h, std::optional<int> depth, std::optional<RenderTextureFormat> format) {
                          Texture::CheckSize("RenderTexture.GetTemporary", w, h);
                          RenderTexture::CheckDepth("RenderTexture.GetTemporary", depth.value_or(0));
                          return RenderTexture::GetTemporary(w, h, depth.value_or(0), format.value_or(RenderTextureFormat::Default));
                      })
        .StaticMethod("ReleaseTemporary", [](RenderTexture* t) { RenderTexture::ReleaseTemporary(t); })
        .End();

    b.Class<Sprite, Object>("Sprite")
        .StaticMethod("Create", Defaults(1), [](std::shared_ptr<Texture2D> tex, Rect r, Vector2 pivot, std::optional<float> ppu) {
            return Sprite::Create(tex, r, pivot, ppu.value_or(100));
        })
        .Property("texture", [](Sprite& s) { return s.texture; })
        .Property("rect", [](Sprite& s) { return s.rect; })
        .Property("pivot", [](Sprite& s) { return s.pivot; })
        .Property("pixelsPerUnit", [](Sprite& s) { return s.pixelsPerUnit; })
        .End();
}

void RegisterShading(LuaBinder& b) {
    // The global setters and getters are static: values are stored by name and belong to no Shader
    // instance, so a script that changes one changes it for all users of that name. Textures go
    // through Keep so the global slot shares ownership; passing nil stores a null pointer under
    // the name.
    b.Class<Shader, Object>("Shader")
        .StaticMethod("Find", [](std::string name) { return Shader::Find(name); })
        .Property("isSupported", [](Shader& s) { return s.isSupported(); })
        .Property("passCount", [](Shader& s) { return s.passCount(); })
        .StaticMethod("SetGlobalFloat", [](std::string n, float v) { Shader::SetGlobalFloat(n, v); })
        .StaticMethod("SetGlobalVector", [](std::string n, Vector4 v) { Shader::SetGlobalVector(n, v); })
        .StaticMethod("SetGlobalColor", [](std::string n, Color v) { Shader::SetGlobalColor(n, v); })
        .StaticMethod("SetGlobalTexture", [](std::string n, Texture* t) { Shader::SetGlobalTexture(n, Keep(t)); })
        .StaticMethod("GetGlobalFloat", [](std::string n) { return Shader::GetGlobalFloat(n); })
        .StaticMethod("GetGlobalVector", [](std::string n) { return Shader::GetGlobalVector(n); })
        .StaticMethod("GetGlobalColor", [](std::string n) { return Shader::GetGlobalColor(n); })
        .StaticMethod("GetGlobalTexture", [](std::string n) { return Shader::GetGlobalTexture(n); })
        .End();

    // A Material is built either from a shader or as a copy of another material; a null material
    // gives one with a null shader instead of dereferencing it. Textures pass through Keep because
    // the material holds on to them. hideFlags is set as a plain int, so the HideFlags constants,
    // such as 52 for DontSave, can be assigned directly.
    b.Class<Material, Object>("Material")
        .Constructor([](Shader* s) { return std::make_shared<Material>(s); },
                     [](Material* m) { return m ? std::make_shared<Material>(*m) : std::make_shared<Material>(nullptr); })
        .Property("shader", [](Material& m) { return m.shader(); }, [](Material& m, Shader* s) { m.setShader(s); })
        .Property("color", [](Material& m) { return m.color(); }, [](Material& m, Color c) { m.setColor(c); })
        .Property("mainTexture", [](Material& m) { return m.mainTexture(); }, [](Material& m, Texture* t) { m.setMainTexture(Keep(t)); })
        .Property("passCount", [](Material& m) { return m.passCount(); })
        .Property("hideFlags", [](Material& m) { return m.hideFlags; }, [](Material& m, int f) { m.hideFlags = f; })
        .Method("SetFloat", [](Material& m, std::string n, float v) { m.SetFloat(n, v); })
        .Method("SetInt", [](Material& m, std::string n, int v) { m.SetInt(n, v); })
        .Method("SetVector", [](Material& m, std::string n, Vector4 v) { m.SetVector(n, v); })
        .Method("SetColor", [](Material& m, std::string n, Color c) { m.SetColor(n, c); })
        .Method("SetTexture", [](Material& m, std::string n, Texture* t) { m.SetTexture(n, Keep(t)); })
        .Method("GetFloat", [](Material& m, std::string n) { return m.GetFloat(n); })
        .Method("GetVector", [](Material& m, std::string n) { return m.GetVector(n); })
        .Method("GetColor", [](Material& m, std::string n) { return m.GetColor(n); })
        .Method("GetTexture", [](Material& m, std::string n) { return m.GetTexture(n); })
        .Method("HasProperty", [](Material& m, std::string n) { return m.HasProperty(n); })
        .End();

    b.Class<ScreenCapture>("ScreenCapture")
        .StaticMethod("CaptureScreenshotAsTexture", [] { return ScreenCapture::CaptureScreenshotAsTexture(); })
        .End();

    // Source and destination must be given, material and pass may be left out. A missing pass is
    // sent as -1, which keeps it apart from an explicit pass 0. The pointers are passed on raw,
    // without Keep, since the binding itself stores nothing; a null destination reaches the engine
    // unchanged.
    b.Class<Graphics>("Graphics")
        .StaticMethod("Blit", Defaults(2), [](Texture* src, RenderTexture* dst, Material* m, std::optional<int> pass) {
            Graphics::Blit(src, dst, m, pass.value_or(-1));
        })
        .End();
}

void RegisterSceneRendering(LuaBinder& b) {
    // Field exposes a data member directly, so a script's write runs no engine code. Property goes
    // through methods, which is why targetTexture and pixelRect use it: their setters must run.
    // pixelWidth, pixelHeight and aspect can only be read. allCamerasCount calls allCameras on
    // every read and converts the size to int.
    b.Class<Camera, Behaviour>("Camera")
        .Field("depth", &Camera::depth)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("allowHDR", &Camera::allowHDR)
        .Field("allowMSAA", &Camera::allowMSAA)
        .Field("useOcclusionCulling", &Camera::useOcclusionCulling)
        .Field("rect", &Camera::rect)
        .Property("targetTexture", [](Camera& c) { return c.targetTexture(); }, [](Camera& c, RenderTexture* t) { c.setTargetTexture(t); })
        .Property("pixelRect", [](Camera& c) { return c.pixelRect(); }, [](Camera& c, Rect r) { c.setPixelRect(r); })
        .Property("pixelWidth", [](Camera& c) { return c.pixelWidth(); })
        .Property("pixelHeight", [](Camera& c) { return c.pixelHeight(); })
        .Property("aspect", [](Camera& c) { return c.aspect(); })
        .Method("Render", [](Camera& c) { c.Render(); })
        .Method("WorldToScreenPoint", [](Camera& c, Vector3 p) { return c.WorldToScreenPoint(p); })
        .Method("ScreenToWorldPoint", [](Camera& c, Vector3 p) { return c.ScreenToWorldPoint(p); })
        .StaticProperty("main", [] { return Camera::main(); })
        .StaticProperty("allCameras", [] { return Camera::allCameras(); })
        .StaticProperty("allCamerasCount", [] { return int(Camera::allCameras().size()); })
        .Addable()
        .End();

    // Array setters take their vector by value and move it into the mesh, so assigning replaces
    // the whole array. Triangles need a conversion both ways, because scripts use signed ints
    // while the mesh takes unsigned 32-bit indices.
    b.Class<Mesh, Object>("Mesh")
        .Constructor([] { return std::make_shared<Mesh>(); })
        .Property("vertices", [](Mesh& m) { return m.vertices(); }, [](Mesh& m, std::vector<Vector3> v) { m.SetVertices(std::move(v)); })
        .Property("uv", [](Mesh& m) { return m.uv(); }, [](Mesh& m, std::vector<Vector2> v) { m.SetUVs(std::move(v)); })
        .Property("colors", [](Mesh& m) { return m.colors(); }, [](Mesh& m, std::vector<Color> v) { m.SetColors(std::move(v)); })
        .Property("normals", [](Mesh& m) { return m.normals(); }, [](Mesh& m, std::vector<Vector3> v) { m.SetNormals(std::move(v)); })
        .Property("triangles", [](Mesh& m) { return std::vector<int>(m.triangles().begin(), m.triangles().end()); },
                  [](Mesh& m, std::vector<int> t) {
                      // Indices are collected in a separate vector so the mesh changes only once
                      // the whole list has passed. With {0, 1, -1} the loop stores 0 and 1, throws
                      // on -1, and the mesh keeps its old triangles.
                      std::vector<std::uint32_t> indices;
                      for (int i : t) {
                          // The sign must be tested before the cast: -1 would turn into 4294967295
                          // and no longer look negative. This loop tests nothing else about the
                          // index.
                          if (i < 0) throw std::invalid_argument("Mesh: a triangle index is out of bounds");
                          indices.push_back(std::uint32_t(i));
                      }
                      m.SetTriangles(std::move(indices));
                  })
        .Method("Clear", [](Mesh& m) { m.Clear(); })
        .End();

    // mesh and sharedMesh read and write the same member, so neither name makes a private copy.
    // Edits to a mesh fetched through either one show in every filter that holds it. Assigning nil
    // empties the filter.
    b.Class<MeshFilter, Component>("MeshFilter")
        .Property("mesh", [](MeshFilter& f) { return f.mesh; }, [](MeshFilter& f, Mesh* m) { f.mesh = Keep(m); })
        .Property("sharedMesh", [](MeshFilter& f) { return f.mesh; }, [](MeshFilter& f, Mesh* m) { f.mesh = Keep(m); })
        .Addable()
        .End();

    // sharedMaterial hands over the stored pointer as it is, while material goes through the
    // engine's own getter and setter. Don't merge the two, since even reading material runs engine
    // code. This base isn't marked Addable; the two renderers derived from it are.
    b.Class<Renderer, Behaviour>("Renderer")
        .Property("sharedMaterial", [](Renderer& r) { return r.sharedMaterial; },
                  [](Renderer& r, Material* m) { r.sharedMaterial = Keep(m); })
        .Property("material", [](Renderer& r) { return r.material(); }, [](Renderer& r, Material* m) { r.setMaterial(Keep(m)); })
        .Field("sortingOrder", &Renderer::sortingOrder)
        .Property("isVisible", [](Renderer& r) { return r.isVisible(); })
        .End();
    // Adds no members of its own; materials, sorting order and visibility come from the Renderer
    // binding, so that has to stay its base.
    b.Class<MeshRenderer, Renderer>("MeshRenderer").Addable().End();
    b.Class<SpriteRenderer, Renderer>("SpriteRenderer")
        .Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY)
        .Addable()
        .End();
}
}  // namespace

// Entry point for this area. It passes the four functions to the binder rather than calling them,
// so the binder decides when each runs. Every base class bound here sits in the same function as
// the classes derived from it, ahead of them; keep it so when moving a class between groups.
void RegisterEngineRendering(LuaBinder& b) {
    b.Deferred(RegisterEnums);
    b.Deferred(RegisterTextures);
    b.Deferred(RegisterShading);
    b.Deferred(RegisterSceneRendering);
}

}  // namespace QuillLua
