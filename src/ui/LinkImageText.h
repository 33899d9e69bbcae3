#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvent.h"
#include "lua/LuaFunction.h"

namespace GameLib::ui {

// One link of a LinkImageText.
struct HrefInfo {
    int startIndex = 0;  // first mesh vertex of the link text
    int endIndex = 0;    // last mesh vertex of the link text
    std::string name;
    VellumEngine::UI::Color32 color;
    bool hasUnderline = false;
    std::vector<VellumEngine::Rect> boxes;  // local, one per line the link spans
};

using HrefClickEvent = VellumEngine::UI::UIEvent<int>;

// A rich text with links and room for inline images. Links are written
//   <a href=NAME u=0|1>text</a>
// and shown as their text; after layout each link has one box per line it spans, an
// underline when u=1, and a click in a box raises onLinkClick with the link's number
// (from 1). Quad tags stay in the text so that the layout leaves room for them; their
// placeholders draw nothing and their lower-left corners are published in m_positionList.
class LinkImageText : public VellumEngine::UI::Text, public VellumEngine::UI::PointerClickHandler {
public:
    std::string m_OutputText;
    std::vector<VellumEngine::Vector2> m_positionList;
    std::vector<int> m_ImagesVertexIndex;
    std::vector<HrefInfo> m_HrefInfos;
    std::shared_ptr<HrefClickEvent> m_OnHrefClick = std::make_shared<HrefClickEvent>();
    QuillLua::LuaFunction funLoadSprite;  // for the scripts; never called here
    int textHeight = 22;                  // for the scripts; never read here

    // Marks the mesh for rebuilding and re-parses the text.
    void SetVerticesDirty() override;
    float preferredWidth() override;
    float preferredHeight() override;
    void OnPointerClick(const VellumEngine::UI::PointerEventPtr& e) override;
    // A copy keeps the text and its settings and parses them again; its event has no
    // listeners and funLoadSprite is empty.
    std::shared_ptr<VellumEngine::Component> Clone() const override;

    // The displayed text: every link tag replaced by its inner text (records the links).
    virtual std::string GetOutputText(const std::string& outputText);
    void UpdateQuadImage();

    // The tag forms, as the regular expressions that LinkMarkupScanner matches.
    static const char* const kImagePattern;
    static const char* const kHrefPattern;

protected:
    void OnPopulateMesh(VellumEngine::UI::UIMesh& mesh) override;

private:
    VellumEngine::UI::UIVertex m_TempVerts[4];
    VellumEngine::UI::TextGenerator dashGenerator_;
};

}  // namespace GameLib::ui
