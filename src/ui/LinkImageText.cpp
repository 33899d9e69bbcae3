#include "ui/LinkImageText.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cmath>
#include <stdexcept>

#include "engine/ui/RectTransform.h"

namespace GameLib::ui {

using namespace VellumEngine;
using namespace VellumEngine::UI;

const char* const LinkImageText::kImagePattern = R"(<quad name=(.+?) size=(\d*\.?\d+%?) width=(\d*\.?\d+%?)/>)";
const char* const LinkImageText::kHrefPattern = R"(<a href=([^>\n\s]+) u=([01])>(.*?)(</a>))";

namespace {

// A compiled expression with its match data and limits; shared by every instance (main thread).
class Regex {
public:
    explicit Regex(const char* pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // UTF with invalid sequences allowed (they never match), Unicode classes, dot-all.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                              PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP | PCRE2_DOTALL, &error, &offset, nullptr);
        if (!code_) throw std::logic_error("bad text expression");
        match_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        context_ = pcre2_match_context_create(nullptr);
        // Bounds the work of one search from each start, so that no text can make it run
        // away: a search over the limit finds nothing more (a link's or an image name's
        // text of many thousand characters is beyond it).
        pcre2_set_match_limit(context_, 20'000);
        pcre2_set_depth_limit(context_, 10'000);
    }
    ~Regex() {
        pcre2_match_context_free(context_);
        pcre2_match_data_free(match_);
        pcre2_code_free(code_);
    }
    // Finds the next match from a byte offset; false when there is none (or the limit hit).
    // Every match ends with the closing text: what follows its last occurrence cannot hold
    // one, so the search stops there (the same matches, but an unclosed tail costs nothing).
    bool Next(const std::string& text, size_t from, const char* closing) {
        size_t last = text.rfind(closing);
        if (last == std::string::npos) return false;
        size_t end = last + std::char_traits<char>::length(closing);
        if (from > end) return false;
        int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), end, from, 0, match_, context_);
        return rc > 0;
    }
    size_t Start(int group) const { return pcre2_get_ovector_pointer(match_)[2 * group]; }
    size_t End(int group) const { return pcre2_get_ovector_pointer(match_)[2 * group + 1]; }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* match_ = nullptr;
    pcre2_match_context* context_ = nullptr;
};

Regex& ImageRegex() {
    static Regex r(LinkImageText::kImagePattern);
    return r;
}
Regex& HrefRegex() {
    static Regex r(LinkImageText::kHrefPattern);
    return r;
}

// Characters in a UTF-8 text, counted as the text layout counts them.
int CharCount(std::string_view text) {
    static std::vector<char32_t> scratch;
    TextGenerator::Decode(text, scratch);
    return int(scratch.size());
}

std::string s_TextBuilder;  // reused by every parse

}  // namespace

void LinkImageText::SetVerticesDirty() {
    Text::SetVerticesDirty();
    UpdateQuadImage();
}

void LinkImageText::UpdateQuadImage() {
    m_OutputText = GetOutputText(text());
    m_ImagesVertexIndex.clear();
    Regex& re = ImageRegex();
    size_t from = 0, counted = 0;
    int chars = 0;
    while (re.Next(m_OutputText, from, "/>")) {
        size_t start = re.Start(0), end = re.End(0);
        chars += CharCount(std::string_view(m_OutputText).substr(counted, start - counted));
        counted = start;
        m_ImagesVertexIndex.push_back(4 * chars + 3);
        from = end > start ? end : start + 1;
    }
}

std::string LinkImageText::GetOutputText(const std::string& outputText) {
    s_TextBuilder.clear();
    m_HrefInfos.clear();
    Color32 linkColor = Color32::From(color());
    Regex& re = HrefRegex();
    size_t last = 0;
    int builderChars = 0;
    while (re.Next(outputText, last, "</a>")) {
        std::string_view before(outputText.data() + last, re.Start(0) - last);
        s_TextBuilder.append(before);
        builderChars += CharCount(before);
        std::string_view inner(outputText.data() + re.Start(3), re.End(3) - re.Start(3));
        int innerChars = CharCount(inner);
        HrefInfo info;
        info.startIndex = 4 * builderChars;
        info.endIndex = 4 * (builderChars + innerChars) - 1;
        info.name = outputText.substr(re.Start(1), re.End(1) - re.Start(1));
        info.hasUnderline = outputText[re.Start(2)] == '1';
        info.color = linkColor;
        m_HrefInfos.push_back(std::move(info));
        s_TextBuilder.append(inner);
        builderChars += innerChars;
        last = re.End(0);
    }
    s_TextBuilder.append(outputText, last, std::string::npos);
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

    // Link boxes, one per line: a step back to the left starts a new line.
    for (HrefInfo& info : m_HrefInfos) {
        info.boxes.clear();
        if (info.startIndex >= count) continue;
        Vector3 p = mesh.vertex(info.startIndex).position;
        float minX = p.x, minY = p.y, maxX = p.x, maxY = p.y;
        for (int i = info.startIndex; i <= info.endIndex && i < count; ++i) {
            p = mesh.vertex(i).position;
            if (p.x < minX && double(minX - p.x) > 0.1) {
                info.boxes.push_back({minX, minY, maxX - minX, maxY - minY});
                minX = maxX = p.x, minY = maxY = p.y;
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
    Vector3 local = rt->InverseTransformPoint({e->position.x, e->position.y, 0});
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
