// UI costs against raw baselines in the same run: a link text's parse and layout (its
// mesh, link boxes and underlines) against a raw layout of the same displayed characters
// with cached glyph metrics (UTF-8 decoding, line breaking at spaces, four vertices per
// glyph; no markup); a pointer raycast into a canvas of 1 000 elements
// against a bare point-in-rectangle loop over the same rectangles; a frame of 500 visible
// elements, 50 of them changed, against drawing the same meshes with raw GLES calls; the
// parse of a text with 8 000 links against a bare search for the same tags; 6 000 Chinese
// characters at two sizes rendered into fresh atlas pages against FreeType rendering them.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
#include "engine/render/CanvasRenderer.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Vertex.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextGenerator.h"
#include "ui/ClickArea.h"
#include "ui/LinkImageText.h"

namespace {
using namespace VellumEngine;

// About 2 000 characters of rich text with 20 links, some underlined, and some markup.
std::string RichText() {
    std::string s;
    for (int i = 0; i < 20; ++i) {
        s += "The road goes on <b>and on</b>, past the hill and the <color=#aa3300>old mill</color>; see ";
        // The u value alternates, so half of the links carry u=1. For i = 3 this adds "<a
        // href=page3 u=1>chapter 3</a>".
        s += "<a href=page" + std::to_string(i) + " u=" + std::to_string(i % 2) + ">chapter " + std::to_string(i) + "</a>";
        s += " for the rest. ";
    }
    return s;
}

// Resets the engine first, so that each benchmark builds its scene without the objects of the one
// before. The callers reset it again once they have copied or counted what they need from the
// scene.
GameObject* Canvas() {
    Engine::Instance().Reset();
    Screen::SetResolution(1280, 720);
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<UI::Canvas>();
    canvas->AddComponent<UI::GraphicRaycaster>();
    GameObject::Create("EventSystem")->AddComponent<UI::EventSystem>();
    UI::Canvas::UpdateAll(false);
    return canvas;
}

// Both anchors and the pivot sit at the parent's (0, 0) corner, so x and y place the element's own
// corner relative to that one, and the size delta is the element's width and height. Neither scale
// nor rotation is set, which BM_RawPointInRects relies on when it flattens the elements into
// boxes.
GameObject* Element(GameObject* parent, float x, float y, float w, float h) {
    GameObject* go = GameObject::Create("e");
    RectTransform* rt = RectTransform::Of(*go);
    rt->SetParent(parent->transform(), false);
    rt->setAnchorMin({0, 0});
    rt->setAnchorMax({0, 0});
    rt->setPivot({0, 0});
    rt->setSizeDelta({w, h});
    rt->setAnchoredPosition({x, y});
    return go;
}

// The text stays the same throughout, so marking it dirty is what makes each iteration do the
// whole work again.
void BM_LinkTextLayout(benchmark::State& state) {
    GameObject* canvas = Canvas();
    auto* text = Element(canvas, 0, 0, 1200, 700)->AddComponent<GameLib::ui::LinkImageText>();
    text->setFontSize(20);
    text->setText(RichText());
    text->Rebuild();  // glyphs into the atlas once, as the first frame would
    for (auto _ : state) {
        text->SetVerticesDirty();  // parse
        text->Rebuild();           // mesh, placeholders, boxes, underlines
        benchmark::DoNotOptimize(text->mesh().vertexCount());
    }
    state.counters["chars"] = double(text->m_OutputText.size());
    state.counters["links"] = double(text->m_HrefInfos.size());
    Engine::Instance().Reset();
}

// What a good raw program does with the same displayed characters (the markup removed once
// here: the project's parse of its tags is part of what it is measured on): decodes the
// UTF-8 every pass, looks each glyph's metrics and atlas place up in a flat table (rendered
// with FreeType and packed on shelves the first time a character is met), breaks lines at
// spaces at the rectangle's width, steps the baseline by the line height and writes four
// vertices (position, uv, colour) per visible glyph into a reused vector.
void BM_RawFreeTypeGlyphs(benchmark::State& state) {
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    FT_New_Face(library, UI::Font::RegularPath(), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, 20);
    GameObject* canvas = Canvas();
    auto* text = Element(canvas, 0, 0, 1200, 700)->AddComponent<GameLib::ui::LinkImageText>();
    text->setText(RichText());
    std::string shown;
    for (size_t i = 0; i < text->m_OutputText.size(); ++i) {
        if (text->m_OutputText[i] == '<') i = text->m_OutputText.find('>', i);
        else shown += text->m_OutputText[i];
    }
    Engine::Instance().Reset();

    struct Glyph {
        bool known = false;
        float advance = 0, left = 0, top = 0, width = 0, height = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };
    struct RawVertex {
        float x, y, u, v;
        std::uint32_t rgba;
    };
    constexpr int kAtlas = 1024;
    int shelfX = 1, shelfY = 1, shelfHeight = 0;
    std::vector<Glyph> glyphs(256);  // the first code points; the others in a map
    std::unordered_map<char32_t, Glyph> others;
    auto glyphOf = [&](char32_t c) -> const Glyph& {
        Glyph& g = c < 256 ? glyphs[c] : others[c];
        if (g.known) return g;
        FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER);
        FT_GlyphSlot slot = face->glyph;
        int w = int(slot->bitmap.width), h = int(slot->bitmap.rows);
        if (shelfX + w + 1 > kAtlas) shelfX = 1, shelfY += shelfHeight + 1, shelfHeight = 0;
        g = {true, float(slot->advance.x) / 64, float(slot->bitmap_left), float(slot->bitmap_top), float(w), float(h),
             float(shelfX) / kAtlas, float(shelfY) / kAtlas, float(shelfX + w) / kAtlas, float(shelfY + h) / kAtlas};
        shelfX += w + 1, shelfHeight = std::max(shelfHeight, h);
        return g;
    };
    const float width = 1200, ascender = float(face->size->metrics.ascender) / 64;
    const float lineHeight = float(face->size->metrics.height) / 64;
    const std::uint32_t rgba = 0xff323232;
    std::vector<const Glyph*> word;
    std::vector<RawVertex> vertices;
    for (auto _ : state) {
        vertices.clear();
        float pen = 0, baseline = -ascender, wordWidth = 0;
        auto emitWord = [&] {
            if (pen > 0 && pen + wordWidth > width) pen = 0, baseline -= lineHeight;
            for (const Glyph* g : word) {
                if (g->width > 0) {
                    const float x0 = pen + g->left, x1 = x0 + g->width, y0 = baseline + g->top, y1 = y0 - g->height;
                    vertices.push_back({x0, y0, g->u0, g->v1, rgba});
                    vertices.push_back({x1, y0, g->u1, g->v1, rgba});
                    vertices.push_back({x1, y1, g->u1, g->v0, rgba});
                    vertices.push_back({x0, y1, g->u0, g->v0, rgba});
                }
                pen += g->advance;
            }
            word.clear(), wordWidth = 0;
        };
        const auto* s = reinterpret_cast<const unsigned char*>(shown.data());
        const size_t n = shown.size();
        for (size_t i = 0; i < n;) {
            char32_t c = s[i++];
            if (c >= 0x80) {  // a well-formed multi-byte sequence
                const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                c &= 0x3F >> extra;
                for (int k = 0; k < extra && i < n; ++k) c = (c << 6) | (s[i++] & 0x3F);
            }
            if (c == ' ') {
                emitWord();
                pen += glyphOf(' ').advance;
                continue;
            }
            const Glyph& g = glyphOf(c);
            word.push_back(&g);
            wordWidth += g.advance;
        }
        emitWord();
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["chars"] = double(shown.size());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// 1 000 elements: 40 panels of 25 cells each, cells overlapping their panel.
GameObject* ThousandElements() {
    GameObject* canvas = Canvas();
    // Eight columns by five rows. The last panel, p = 39, starts at (1120, 560) and ends at (1270,
    // 690), inside the 1280 x 720 screen.
    for (int p = 0; p < 40; ++p) {
        GameObject* panel = Element(canvas, float((p % 8) * 160), float((p / 8) * 140), 150, 130);
        panel->AddComponent<UI::ClickArea>();
        // The panel is itself one of its 25 elements, so 24 cells are added: 40 x (1 + 24) = 1000.
        // The cells form six columns by four rows; the last, c = 23, ends at (149, 118) within the
        // panel's 150 x 130.
        for (int c = 0; c < 24; ++c) Element(panel, float((c % 6) * 25), float((c / 6) * 30), 24, 28)->AddComponent<UI::ClickArea>();
    }
    UI::Canvas::UpdateAll(false);
    return canvas;
}

void BM_RaycastThousandElements(benchmark::State& state) {
    ThousandElements();
    UI::PointerEventData e;
    std::vector<UI::RaycastResult> hits;
    UI::EventSystem* system = UI::EventSystem::current();
    float x = 0;
    for (auto _ : state) {
        e.position = {200 + x, 300};
        // The pointer moves on by 7 pixels each time, from 200 to 704, and then starts over, which
        // gives 73 positions. Some fall on a cell and its panel, others in a gap: x = 112 puts it
        // at 312, between panels that end at 310 and begin at 320.
        x = x < 500 ? x + 7 : 0;
        system->RaycastAll(e, hits);
        benchmark::DoNotOptimize(hits.size());
    }
    state.counters["elements"] = double(UI::Canvas::all().front()->graphics().size());
    Engine::Instance().Reset();
}

// Builds the same scene as BM_RaycastThousandElements and sweeps the same pointer path, but tests
// plain boxes copied out of it. The two paths must stay equal for the ratio to mean anything.
void BM_RawPointInRects(benchmark::State& state) {
    ThousandElements();
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (UI::Graphic* g : UI::Canvas::all().front()->graphics()) {
        Rect r = g->rectTransform()->rect();
        // Only one corner is transformed and the width and height are added as they are, which
        // holds because the elements are neither scaled nor rotated.
        Vector3 a = g->transform()->TransformPoint({r.x, r.y, 0});
        boxes.push_back({a.x, a.y, a.x + r.width, a.y + r.height});
    }
    Engine::Instance().Reset();
    std::vector<int> hits;
    float x = 0;
    for (auto _ : state) {
        float px = 200 + x, py = 300;
        x = x < 500 ? x + 7 : 0;
        // Clearing keeps the vector's capacity, so later iterations seldom allocate.
        hits.clear();
        // At (200, 300) two boxes match: panel 17, which spans 160 to 310 by 280 to 410, and its
        // cell 1, which spans 185 to 209 by 280 to 308.
        for (size_t i = 0; i < boxes.size(); ++i)
            if (px >= boxes[i].x0 && px <= boxes[i].x1 && py >= boxes[i].y0 && py <= boxes[i].y1) hits.push_back(int(i));
        benchmark::DoNotOptimize(hits.data());
    }
}

// 450 coloured areas and 50 labels of 10 characters; the labels change every frame.
std::vector<UI::Text*> FiveHundredElements() {
    GameObject* canvas = Canvas();
    std::vector<UI::Text*> labels;
    for (int i = 0; i < 500; ++i) {
        // A grid of 25 columns by 20 rows; the last element, i = 499, starts at (1200, 665) and
        // ends at (1248, 698), still on the screen.
        float x = float((i % 25) * 50), y = float((i / 25) * 35);
        GameObject* e = Element(canvas, x, y, 48, 33);
        if (i % 10 == 0) {
            auto* t = e->AddComponent<UI::Text>();
            // Adding 1000 keeps the number at four digits, from "label 1000" to "label 1490",
            // hence the 10 characters.
            t->setText("label " + std::to_string(1000 + i));
            labels.push_back(t);
        } else {
            e->AddComponent<UI::ClickArea>()->setColor({float(i % 7) / 7, 0.5f, 0.5f, 1});
        }
    }
    UI::Canvas::UpdateAll(true);
    return labels;
}

void BM_UIFrameFiveHundredElements(benchmark::State& state) {
    if (!GraphicsDevice::Instance().available()) return state.SkipWithError("no GL context");
    std::vector<UI::Text*> labels = FiveHundredElements();
    int n = 0;
    for (auto _ : state) {
        // The counter runs on across labels and frames, so a label gets a new text every frame:
        // the first one shows "label 0", then "label 50". The texts repeat only after 10000 / 50 =
        // 200 frames.
        for (UI::Text* t : labels) t->setText("label " + std::to_string(n++ % 10000));  // 50 dirty
        UI::Canvas::UpdateAll(true);  // layout and the rebuilds
        CanvasRenderer::DrawAll();
        // GL calls may only queue their work; waiting here counts the drawing in the iteration
        // that asked for it.
        glFinish();
    }
    state.counters["elements"] = 500;
    Engine::Instance().Reset();
}

// The same meshes, already in screen pixels, drawn one element a draw call with a bare
// program and one buffer upload a frame.
void BM_RawGlesFiveHundredMeshes(benchmark::State& state) {
    GraphicsDevice& device = GraphicsDevice::Instance();
    if (!device.available()) return state.SkipWithError("no GL context");
    FiveHundredElements();
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<std::pair<int, int>> draws;  // first index, index count
    for (UI::Graphic* g : UI::Canvas::all().front()->graphics()) {
        // Each mesh numbers its vertices from 0, so its indices are shifted by the count of
        // vertices already in the shared array.
        auto base = std::uint32_t(vertices.size());
        int first = int(indices.size());
        for (const UI::UIVertex& v : g->mesh().vertices()) {
            Vector3 p = g->transform()->TransformPoint(v.position);
            vertices.push_back({{p.x, p.y, 0}, v.uv0, {v.color.r / 255.0f, v.color.g / 255.0f, v.color.b / 255.0f, v.color.a / 255.0f}});
        }
        // Each four vertices become two triangles: with base 40 and q = 4 the indices are 44, 45,
        // 46 and 44, 46, 47. Writing q + 3 < count, rather than subtracting from the unsigned
        // count, keeps an empty mesh from wrapping round.
        for (std::uint32_t q = 0; q + 3 < std::uint32_t(g->mesh().vertexCount()); q += 4)
            indices.insert(indices.end(), {base + q, base + q + 1, base + q + 2, base + q, base + q + 2, base + q + 3});
        draws.emplace_back(first, int(indices.size()) - first);
    }
    // Vertices and indices are copies by now, so the scene is no longer needed.
    Engine::Instance().Reset();

    auto compile = [](GLenum kind, const char* src) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER,
                                     "#version 300 es\nin vec3 p; in vec2 t; in vec4 c; uniform mat4 m; out vec2 uv; out vec4 col;\n"
                                     "void main() { uv = t; col = c; gl_Position = m * vec4(p, 1.0); }\n"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER,
                                     "#version 300 es\nprecision mediump float; uniform sampler2D s; in vec2 uv; in vec4 col;\n"
                                     "out vec4 o; void main() { o = texture(s, uv) * col; }\n"));
    // Attribute locations take effect at the next link, so they are bound before it; they match
    // the indices given to glVertexAttribPointer below.
    glBindAttribLocation(program, 0, "p");
    glBindAttribLocation(program, 1, "t");
    glBindAttribLocation(program, 2, "c");
    glLinkProgram(program);
    GLuint vao, buffers[2];
    glGenVertexArrays(1, &vao);
    glGenBuffers(2, buffers);
    glBindVertexArray(vao);
    // Each glVertexAttribPointer call records the buffer bound at that moment, and the vertex
    // array also keeps the element buffer, so both are bound before the attributes are described.
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
    device.BindTarget(&device.screen());
    glUseProgram(program);
    const float w = float(Screen::width()), h = float(Screen::height());
    // Column by column, this maps pixels to clip space: on a width of 1280, x = 0 gives -1, x =
    // 640 gives 0 and x = 1280 gives 1.
    const float ortho[16] = {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(program, "m"), 1, GL_FALSE, ortho);
    glActiveTexture(GL_TEXTURE0);
    // This one texture stays bound for all the draws, labels included, so the loop has no state
    // changes between elements. The sampler uniform is left at its initial value 0, which is this
    // texture unit.
    glBindTexture(GL_TEXTURE_2D, device.whiteTexture().Bind(0));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    for (auto _ : state) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STREAM_DRAW);
        for (const auto& [first, count] : draws)
            glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, reinterpret_cast<void*>(std::uintptr_t(first) * 4));
        glFinish();
    }
    glBindVertexArray(0);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
}

// 8 000 links in about 330 KB of text, as a long chat log or a mail list shows.
std::string EightThousandLinks() {
    std::string s;
    for (int i = 0; i < 8000; ++i)
        s += "message " + std::to_string(i) + " from <a href=user" + std::to_string(i) + " u=" + std::to_string(i % 2) +
             ">player " + std::to_string(i) + "</a>: good game, see you tomorrow\n";
    return s;
}

void BM_LinkParseEightThousandLinks(benchmark::State& state) {
    GameObject* canvas = Canvas();
    auto* text = Element(canvas, 0, 0, 1200, 700)->AddComponent<GameLib::ui::LinkImageText>();
    text->setText(EightThousandLinks());
    for (auto _ : state) {
        text->UpdateQuadImage();  // the links and the quads: what every text change parses
        benchmark::DoNotOptimize(text->m_HrefInfos.size());
    }
    state.counters["links"] = double(text->m_HrefInfos.size());
    Engine::Instance().Reset();
}

// The same tags found with plain searches, their text copied out: no checks, no indices.
void BM_RawTagSearchEightThousandLinks(benchmark::State& state) {
    const std::string text = EightThousandLinks();
    std::string out;
    for (auto _ : state) {
        out.clear();
        size_t last = 0, links = 0;
        for (size_t open = text.find("<a href="); open != std::string::npos; open = text.find("<a href=", last)) {
            size_t inner = text.find('>', open) + 1, close = text.find("</a>", inner);
            out.append(text, last, open - last);
            out.append(text, inner, close - inner);
            last = close + 4;
            ++links;
        }
        out.append(text, last, std::string::npos);
        benchmark::DoNotOptimize(links);
        benchmark::DoNotOptimize(out.data());
    }
}

// 6 000 distinct Chinese characters at sizes 20 and 28, into a fresh font's atlas pages.
constexpr char32_t kFirstHan = 0x4E00;
constexpr int kHanCount = 6000;

void BM_GlyphPagingSixThousandChinese(benchmark::State& state) {
    int pages = 0;
    for (auto _ : state) {
        auto font = std::make_shared<UI::Font>();
        for (int size : {20, 28})
            for (char32_t c = kFirstHan; c < kFirstHan + kHanCount; ++c) benchmark::DoNotOptimize(font->Glyph(c, size, UI::FontStyle::Normal));
        pages = font->atlas().pageCount();
    }
    state.counters["pages"] = pages;
}

void BM_RawFreeTypeSixThousandChinese(benchmark::State& state) {
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    FT_New_Face(library, UI::Font::FallbackPath(), 0, &face);
    for (auto _ : state) {
        long covered = 0;
        for (int size : {20, 28}) {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
            for (char32_t c = kFirstHan; c < kFirstHan + kHanCount; ++c) {
                FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER);
                covered += long(face->glyph->bitmap.rows);
            }
        }
        benchmark::DoNotOptimize(covered);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

BENCHMARK(BM_UIFrameFiveHundredElements)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_RawGlesFiveHundredMeshes)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_LinkTextLayout)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_RawFreeTypeGlyphs)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_RaycastThousandElements)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_RawPointInRects)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_LinkParseEightThousandLinks)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_RawTagSearchEightThousandLinks)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_GlyphPagingSixThousandChinese)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RawFreeTypeSixThousandChinese)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    return QuillBench::RunWithRatios(argc, argv,
                                     {{"BM_LinkTextLayout/repeats:5", "BM_RawFreeTypeGlyphs/repeats:5", 2.0},
                                      {"BM_RaycastThousandElements/repeats:5", "BM_RawPointInRects/repeats:5", 0},
                                      {"BM_RaycastThousandElements/repeats:5", "", 0},
                                      {"BM_UIFrameFiveHundredElements/repeats:5", "BM_RawGlesFiveHundredMeshes/repeats:5", 0},
                                      {"BM_LinkParseEightThousandLinks/repeats:5", "BM_RawTagSearchEightThousandLinks/repeats:5", 0},
                                      {"BM_LinkParseEightThousandLinks/repeats:5", "", 0},
                                      {"BM_GlyphPagingSixThousandChinese/iterations:1/repeats:5",
                                       "BM_RawFreeTypeSixThousandChinese/iterations:1/repeats:5", 0}},
                                     QuillBench::Order::Interleaved);
}
