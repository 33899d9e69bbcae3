#pragma once
#include <memory>
#include <string>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextGenerator.h"

namespace VellumEngine::UI {

// A UI graphic that draws a text laid out in its rectangle (see TextGenerator for the
// mesh: four vertices per character in character order).
class Text : public Graphic {
public:
    Text();

    const std::string& text() const { return text_; }
    void setText(std::string text);
    std::shared_ptr<Font> font() const { return font_; }
    void setFont(std::shared_ptr<Font> font);
    int fontSize() const { return fontSize_; }
    void setFontSize(int size);
    FontStyle fontStyle() const { return fontStyle_; }
    void setFontStyle(FontStyle style);
    bool supportRichText() const { return richText_; }
    void setSupportRichText(bool on);
    TextAnchor alignment() const { return alignment_; }
    void setAlignment(TextAnchor a);
    HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
    void setHorizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
    void setVerticalOverflow(VerticalWrapMode m);
    float lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(float s);

    // The canvas's scale factor: glyphs are rendered at fontSize times this.
    float pixelsPerUnit() const;
    // Settings for laying the text out in a rectangle of the given size.
    TextGenerationSettings GetGenerationSettings(const Vector2& extents) const;
    // Preferred size of the text in units: its widest line unwrapped, its height wrapped at
    // the rectangle's width.
    virtual float preferredWidth();
    virtual float preferredHeight();

    TextGenerator& cachedTextGenerator() { return generator_; }
    TextGenerator& cachedTextGeneratorForLayout() { return layoutGenerator_; }

    std::shared_ptr<Component> Clone() const override;
    Texture* mainTexture() const override;
    Texture* pageTexture(int page) const override;
    bool drawsCoverage() const override { return true; }

protected:
    void OnPopulateMesh(UIMesh& mesh) override;
    // The atlas pages the mesh shows: emptied ones make it dirty, the others stay in use.
    void BeforeRebuild() override;
    void OnMeshRebuilt() override;
    // Lays out the given text with this component's settings into the mesh. A subclass may
    // move the corners of its quads and add quads after them, but keeps each quad's page.
    void FillTextMesh(UIMesh& mesh, const std::string& text);
    void CopyTextTo(Text& other) const;

private:
    std::string text_;
    std::shared_ptr<Font> font_;
    int fontSize_ = 14;
    FontStyle fontStyle_ = FontStyle::Normal;
    bool richText_ = true;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
    float lineSpacing_ = 1;
    TextGenerator generator_, layoutGenerator_;
    struct PageUse {
        int page;
        unsigned generation;
    };
    std::vector<PageUse> pagesShown_;
    int filledVertices_ = -1;  // how many vertices FillTextMesh gave this rebuild, or -1
};

}  // namespace VellumEngine::UI
