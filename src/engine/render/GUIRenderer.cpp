#include "engine/render/GUIRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/Console.h"
#include "engine/GUI.h"
#include "engine/Screen.h"
#include "engine/render/CanvasRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace VellumEngine {
namespace {
class LabelFont {
public:
    ~LabelFont() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    bool ready() {
        if (tried_) return face_ != nullptr;
        tried_ = true;
        if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, GUIRenderer::fontPath(), 0, &face_) != 0) {
            face_ = nullptr;
            Console::Write(LogType::Warning, std::string("GUI labels are not drawn: no font at ") + GUIRenderer::fontPath());
        }
        return face_ != nullptr;
    }
    // The pixels that the text needs: its advance across, the font's line height down.
    void Measure(const std::string& text, int size, int& w, int& h) {
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(std::max(size, 1)));
        int penX = 0, right = 0;
        ForEachCode(text, [&](FT_ULong code) {
            if (FT_Load_Char(face_, code, FT_LOAD_DEFAULT) != 0) return;
            right = std::max(right, penX + int(face_->glyph->metrics.horiBearingX >> 6) + int(face_->glyph->metrics.width >> 6));
            penX += int(face_->glyph->advance.x >> 6);
        });
        w = std::max(penX, right);
        h = int((face_->size->metrics.ascender - face_->size->metrics.descender) >> 6);
    }
    // Rasterises UTF-8 text into an Alpha8 picture of w x h pixels (rows bottom up).
    std::shared_ptr<Texture2D> Render(const std::string& text, int size, int w, int h) {
        auto t = std::make_shared<Texture2D>(w, h, TextureFormat::Alpha8);
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(std::max(size, 1)));
        int penX = 0, baseline = int(face_->size->metrics.ascender >> 6);
        std::vector<std::uint8_t>& px = t->pixels();
        ForEachCode(text, [&](FT_ULong code) {
            if (FT_Load_Char(face_, code, FT_LOAD_RENDER) != 0) return;
            FT_GlyphSlot g = face_->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    int x = penX + g->bitmap_left + int(col), yDown = baseline - g->bitmap_top + int(row);
                    if (x < 0 || x >= w || yDown < 0 || yDown >= h) continue;
                    std::uint8_t& d = px[size_t(h - 1 - yDown) * size_t(w) + size_t(x)];
                    d = std::max(d, g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col]);
                }
            penX += int(g->advance.x >> 6);
        });
        t->Apply();
        return t;
    }

private:
    template <typename Visit>
    static void ForEachCode(const std::string& text, Visit visit) {
        for (size_t i = 0; i < text.size();) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            FT_ULong code = n == 1 ? c : c & (0x3F >> (n - 1));
            for (int k = 1; k < n && i + size_t(k) < text.size(); ++k) code = (code << 6) | (text[i + size_t(k)] & 0x3F);
            i += size_t(n);
            visit(code);
        }
    }
    bool tried_ = false;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

struct CachedLabel {
    std::string text;
    int size = 0, rectW = 0, rectH = 0, w = 0, h = 0;  // the label's rectangle, then the box drawn
    std::shared_ptr<Texture2D> picture;
};
}  // namespace

const char* GUIRenderer::fontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

void GUIRenderer::DrawLastPass() {
    static LabelFont font;
    static std::vector<CachedLabel> cache;
    static std::shared_ptr<Material> material;
    const auto& commands = GUI::LastFrame();
    if (commands.empty() || !font.ready()) return;
    if (!material) material = std::make_shared<Material>(Shader::Find("UI/Text"));
    cache.resize(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        const GUIDrawCommand& c = commands[i];
        int w = int(c.rect.width), h = int(c.rect.height);
        if (w <= 0 || h <= 0) continue;
        CachedLabel& l = cache[i];
        int size = c.fontSize > 0 ? c.fontSize : 13;
        if (!l.picture || l.text != c.text || l.size != c.fontSize || l.rectW != w || l.rectH != h) {
            // A label's text runs past its rectangle rather than being cut: the box grows
            // to the text, from the rectangle's top-left corner.
            int textW = 0, textH = 0;
            font.Measure(c.text, size, textW, textH);
            int boxW = std::max(w, textW), boxH = std::max(h, textH);
            l = {c.text, c.fontSize, w, h, boxW, boxH, font.Render(c.text, size, boxW, boxH)};
        }
        float y = float(Screen::height()) - c.rect.y - float(l.h);  // from the top-left
        CanvasRenderer::DrawScreenRect(c.rect.x, y, float(l.w), float(l.h), l.picture.get(), c.color, material.get());
    }
}

}  // namespace VellumEngine
