#include "ui/LinkImageText.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "ui/LinkMarkupScanner.h"

namespace GameLib::ui {

using namespace VellumEngine;
using namespace VellumEngine::UI;

const char* const LinkImageText::kImagePattern = R"(<quad name=(.+?) size=(\d*\.?\d+%?) width=(\d*\.?\d+%?)/>)";
const char* const LinkImageText::kHrefPattern = R"(<a href=([^>\n\s]+) u=([01])>(.*?)(</a>))";

namespace {

// Characters in a UTF-8 text, counted as the text layout counts them.
int CharCount(std::string_view text) { return TextGenerator::CharCount(text); }

std::string s_TextBuilder;  // reused by every parse

}  // namespace

void LinkImageText::SetVerticesDirty() {
    Text::SetVerticesDirty();
    UpdateQuadImage();
}

void LinkImageText::UpdateQuadImage() {
    m_OutputText = GetOutputText(text());
    m_ImagesVertexIndex.clear();
    LinkMarkupScanner scanner(m_OutputText);
    LinkMarkupScanner::Match quad;
    size_t from = 0, counted = 0;
    int chars = 0;
    while (scanner.NextQuad(from, quad)) {
        chars += CharCount(std::string_view(m_OutputText).substr(counted, quad.whole.begin - counted));
        counted = quad.whole.begin;
        m_ImagesVertexIndex.push_back(4 * chars + 3);
        from = quad.whole.end;
    }
}

std::string LinkImageText::GetOutputText(const std::string& outputText) {
    s_TextBuilder.clear();
    size_t links = 0;  // the records of the last parse are reused: their boxes keep their buffers
    Color32 linkColor = Color32::From(color());
    LinkMarkupScanner scanner(outputText);
    LinkMarkupScanner::Match link;
    size_t last = 0;
    int builderChars = 0;
    while (scanner.NextLink(last, link)) {
        std::string_view before(outputText.data() + last, link.whole.begin - last);
        s_TextBuilder.append(before);
        builderChars += CharCount(before);
        std::string_view inner = link.group[2].of(outputText);
        int innerChars = CharCount(inner);
        if (links == m_HrefInfos.size()) m_HrefInfos.emplace_back();
        HrefInfo& info = m_HrefInfos[links++];
        info.startIndex = 4 * builderChars;
        info.endIndex = 4 * (builderChars + innerChars) - 1;
        info.name.assign(link.group[0].of(outputText));
        info.hasUnderline = outputText[link.group[1].begin] == '1';
        info.color = linkColor;
        info.boxes.clear();  // laid out with the mesh
        s_TextBuilder.append(inner);
        builderChars += innerChars;
        last = link.whole.end;
    }
    s_TextBuilder.append(outputText, last, std::string::npos);
    m_HrefInfos.resize(links);
    return s_TextBuilder;
}

void LinkImageText::OnPopulateMesh(UIMesh& mesh) {
    FillTextMesh(mesh, m_OutputText);
    int count = mesh.vertexCount();

    // Image placeholders: their corner published, their quad collapsed.
    m_positionList.clear();
    for (int e : m_ImagesVertexIndex) {
        if (e >= count || e < 3) continue;
        UIVertex corner = mesh.vertex(e);
        m_positionList.push_back({corner.position.x, corner.position.y});
        Vector3 upperLeft = mesh.vertex(e - 3).position;
        for (int j = e; j >= e - 2; --j) {
            UIVertex v = corner;
            v.position = upperLeft;
            mesh.SetVertex(j, v);
        }
    }

    // Link boxes, one per laid-out line that the link's characters are on.
    const std::vector<int>& lineStarts = cachedTextGenerator().lineStarts();
    const UIVertex* const vertices = mesh.vertices().data();  // a local: loaded once, not after every box push
    for (HrefInfo& info : m_HrefInfos) {
        info.boxes.clear();
        if (info.startIndex >= count) continue;
        // The first line that starts after the link's first character.
        auto nextLine = std::upper_bound(lineStarts.begin(), lineStarts.end(), info.startIndex / 4);
        Vector3 p = vertices[info.startIndex].position;
        float minX = p.x, minY = p.y, maxX = p.x, maxY = p.y;
        for (int i = info.startIndex; i <= info.endIndex && i < count; ++i) {
            p = vertices[i].position;
            if (i % 4 == 0 && nextLine != lineStarts.end() && i / 4 >= *nextLine) {
                info.boxes.push_back({minX, minY, maxX - minX, maxY - minY});
                minX = maxX = p.x, minY = maxY = p.y;
                while (nextLine != lineStarts.end() && i / 4 >= *nextLine) ++nextLine;
            } else {
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
        }
        info.boxes.push_back({minX, minY, maxX - minX, maxY - minY});
    }

    // Underlines: bars textured with the em dash's glyph, in the link colour.
    Rect r = GetPixelAdjustedRect();
    dashGenerator_.Populate("\u2014", GetGenerationSettings({r.width, r.height}));
    if (dashGenerator_.vertexCount() < 4) return;  // no dash to draw with
    const auto& dash = dashGenerator_.verts();
    for (const HrefInfo& info : m_HrefInfos) {
        if (!info.hasUnderline) continue;
        for (const Rect& box : info.boxes) {
            float d = float(double(box.width) * 0.045);
            Vector3 corners[4] = {{box.x - d, box.y - 2, 0},
                                  {box.x + box.width + d, box.y - 2, 0},
                                  {box.x + box.width + d, box.y + 3, 0},
                                  {box.x - d, box.y + 3, 0}};
            for (int k = 0; k < 4; ++k) {
                m_TempVerts[k] = dash[size_t(k)];
                m_TempVerts[k].color = info.color;
                m_TempVerts[k].position = corners[k];
            }
            mesh.AddQuad(m_TempVerts);
        }
    }
}

void LinkImageText::OnPointerClick(const PointerEventPtr& e) {
    RectTransform* rt = rectTransform();
    if (!e || !rt) return;
    Vector3 local;
    if (!rt->ScreenPointToLocalPoint(e->position, e->pressEventCamera.get(), local)) return;
    for (size_t i = 0; i < m_HrefInfos.size(); ++i) {
        for (const Rect& b : m_HrefInfos[i].boxes) {
            if (b.x <= local.x && local.x < b.x + b.width && b.y <= local.y && local.y < b.y + b.height) {
                auto event = m_OnHrefClick;
                if (event) event->Invoke(int(i) + 1);
                return;
            }
        }
    }
}

std::shared_ptr<Component> LinkImageText::Clone() const {
    auto copy = std::make_shared<LinkImageText>();
    CopyTextTo(*copy);
    copy->textHeight = textHeight;
    copy->SetVerticesDirty();
    return copy;
}

float LinkImageText::preferredHeight() {
    TextGenerationSettings s = GetGenerationSettings({GetPixelAdjustedRect().width, 0});
    return cachedTextGeneratorForLayout().GetPreferredHeight(m_OutputText, s) / pixelsPerUnit();
}

float LinkImageText::preferredWidth() {
    TextGenerationSettings s = GetGenerationSettings({GetPixelAdjustedRect().width, 0});
    float w = cachedTextGeneratorForLayout().GetPreferredWidth(m_OutputText, s) / pixelsPerUnit();
    float current = GetPixelAdjustedRect().width;
    return w > current ? current : w;
}

}  // namespace GameLib::ui
