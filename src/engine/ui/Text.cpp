#include "engine/ui/Text.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace VellumEngine::UI {

Text::Text() : font_(Font::Default()) { setColor({0.196f, 0.196f, 0.196f, 1}); }

// Every setter marks the mesh dirty only on a real change.
#define QB_TEXT_SETTER(Name, Type, member) \
    void Text::Name(Type v) {              \
        if (member == v) return;           \
        member = std::move(v);             \
        SetVerticesDirty();                \
    }
QB_TEXT_SETTER(setText, std::string, text_)
QB_TEXT_SETTER(setFont, std::shared_ptr<Font>, font_)
QB_TEXT_SETTER(setFontSize, int, fontSize_)
QB_TEXT_SETTER(setFontStyle, FontStyle, fontStyle_)
QB_TEXT_SETTER(setSupportRichText, bool, richText_)
QB_TEXT_SETTER(setAlignment, TextAnchor, alignment_)
QB_TEXT_SETTER(setHorizontalOverflow, HorizontalWrapMode, horizontalOverflow_)
QB_TEXT_SETTER(setVerticalOverflow, VerticalWrapMode, verticalOverflow_)
QB_TEXT_SETTER(setLineSpacing, float, lineSpacing_)
#undef QB_TEXT_SETTER

float Text::pixelsPerUnit() const {
    Canvas* c = canvas();
    // The result is above zero in every case, which the divisions in the preferred sizes rely on.
    return c && c->scaleFactor() > 0 ? c->scaleFactor() : 1.0f;
}

TextGenerationSettings Text::GetGenerationSettings(const Vector2& extents) const {
    TextGenerationSettings s;
    s.font = font_ ? font_ : Font::Default();
    s.color = color();
    s.fontSize = fontSize_;
    s.fontStyle = fontStyle_;
    s.lineSpacing = lineSpacing_;
    s.richText = richText_;
    s.scaleFactor = pixelsPerUnit();
    s.textAnchor = alignment_;
    s.horizontalOverflow = horizontalOverflow_;
    s.verticalOverflow = verticalOverflow_;
    s.generationExtents = extents;
    if (auto* rt = rectTransform()) s.pivot = rt->pivot();
    return s;
}

float Text::preferredWidth() {
    // Measured without wrapping, so the extents play no part and can be zero.
    return layoutGenerator_.GetPreferredWidth(text_, GetGenerationSettings({0, 0})) / pixelsPerUnit();
}

float Text::preferredHeight() {
    Rect r = GetPixelAdjustedRect();
    // The width decides where lines wrap; the zero height has no effect, since measuring cuts no
    // lines.
    return layoutGenerator_.GetPreferredHeight(text_, GetGenerationSettings({r.width, 0})) / pixelsPerUnit();
}

void Text::FillTextMesh(UIMesh& mesh, const std::string& text) {
    Rect r = GetPixelAdjustedRect();
    TextGenerationSettings s = GetGenerationSettings({r.width, r.height});
    // The generator writes over the mesh's own buffer: it stays at its size and warm in the
    // cache, where trading buffers every rebuild would fill a cold one first.
    generator_.SwapVerts(mesh.vertices());
    generator_.Populate(text, s);
    generator_.SwapVerts(mesh.vertices());
    filledVertices_ = mesh.vertexCount();
}

void Text::OnMeshRebuilt() {
    // The pages of its glyphs (underlines included), each once: a text uses few. Those of
    // the laid-out quads come from the layout; the quads added after them are looked at.
    GlyphAtlas& atlas = (font_ ? font_ : Font::Default())->atlas();
    pagesShown_.clear();
    auto show = [&](int page) {
        for (const PageUse& u : pagesShown_)
            if (u.page == page) return;
        pagesShown_.push_back({page, atlas.generation(page)});
    };
    const auto& verts = mesh().vertices();
    size_t from = 0;
    if (filledVertices_ >= 0 && size_t(filledVertices_) <= verts.size()) {
        for (int page : generator_.pages()) show(page);
        from = size_t(filledVertices_);
    }
    filledVertices_ = -1;
    int last = -1;
    for (size_t q = from; q < verts.size(); q += 4) {
        int page = verts[q].page;
        if (page == last) continue;  // glyphs in a row mostly share their page
        last = page;
        show(page);
    }
}

void Text::BeforeRebuild() {
    if (verticesDirty()) return;
    GlyphAtlas& atlas = (font_ ? font_ : Font::Default())->atlas();
    for (const PageUse& u : pagesShown_) {
        if (atlas.generation(u.page) != u.generation) {
            SetVerticesDirty();
            return;
        }
        atlas.Touch(u.page);
    }
}

// Uses the same font fallback as GetGenerationSettings, so the texture is the atlas of the font
// that supplied the glyphs.
Texture* Text::mainTexture() const { return (font_ ? font_ : Font::Default())->atlas().texture().get(); }

Texture* Text::pageTexture(int page) const {
    GlyphAtlas& atlas = (font_ ? font_ : Font::Default())->atlas();
    return page < atlas.pageCount() ? atlas.texture(page).get() : nullptr;
}

void Text::OnPopulateMesh(UIMesh& mesh) { FillTextMesh(mesh, text_); }

void Text::CopyTextTo(Text& other) const {
    CopyGraphicTo(other);
    // Written straight to the fields, so these assignments do not mark the other text's mesh dirty
    // as the setters would.
    other.text_ = text_, other.font_ = font_, other.fontSize_ = fontSize_, other.fontStyle_ = fontStyle_;
    other.richText_ = richText_, other.alignment_ = alignment_;
    other.horizontalOverflow_ = horizontalOverflow_, other.verticalOverflow_ = verticalOverflow_;
    other.lineSpacing_ = lineSpacing_;
}

std::shared_ptr<Component> Text::Clone() const {
    auto c = std::make_shared<Text>();
    CopyTextTo(*c);
    return c;
}

}  // namespace VellumEngine::UI
