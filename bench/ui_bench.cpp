// UI costs against raw baselines in the same run: a link text's layout against a raw
// FreeType loop over its glyphs, and a pointer raycast into a canvas of 1 000 elements
// against a bare point-in-rectangle loop over the same rectangles.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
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
        s += "<a href=page" + std::to_string(i) + " u=" + std::to_string(i % 2) + ">chapter " + std::to_string(i) + "</a>";
        s += " for the rest. ";
    }
    return s;
}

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

void BM_RawFreeTypeGlyphs(benchmark::State& state) {
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    FT_New_Face(library, UI::Font::RegularPath(), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, 20);
    // The same characters as the link text displays (its markup removed once here).
    GameObject* canvas = Canvas();
    auto* text = Element(canvas, 0, 0, 1200, 700)->AddComponent<GameLib::ui::LinkImageText>();
    text->setText(RichText());
    std::vector<char32_t> chars;
    UI::TextGenerator::Decode(text->m_OutputText, chars);
    Engine::Instance().Reset();
    for (auto _ : state) {
        long advance = 0;
        for (char32_t c : chars) {
            FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT);
            advance += face->glyph->advance.x;
        }
        benchmark::DoNotOptimize(advance);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// 1 000 elements: 40 panels of 25 cells each, cells overlapping their panel.
GameObject* ThousandElements() {
    GameObject* canvas = Canvas();
    for (int p = 0; p < 40; ++p) {
        GameObject* panel = Element(canvas, float((p % 8) * 160), float((p / 8) * 140), 150, 130);
        panel->AddComponent<UI::ClickArea>();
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
        x = x < 500 ? x + 7 : 0;
        system->RaycastAll(e, hits);
        benchmark::DoNotOptimize(hits.size());
    }
    state.counters["elements"] = double(UI::Canvas::all().front()->graphics().size());
    Engine::Instance().Reset();
}

void BM_RawPointInRects(benchmark::State& state) {
    ThousandElements();
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (UI::Graphic* g : UI::Canvas::all().front()->graphics()) {
        Rect r = g->rectTransform()->rect();
        Vector3 a = g->transform()->TransformPoint({r.x, r.y, 0});
        boxes.push_back({a.x, a.y, a.x + r.width, a.y + r.height});
    }
    Engine::Instance().Reset();
    std::vector<int> hits;
    float x = 0;
    for (auto _ : state) {
        float px = 200 + x, py = 300;
        x = x < 500 ? x + 7 : 0;
        hits.clear();
        for (size_t i = 0; i < boxes.size(); ++i)
            if (px >= boxes[i].x0 && px <= boxes[i].x1 && py >= boxes[i].y0 && py <= boxes[i].y1) hits.push_back(int(i));
        benchmark::DoNotOptimize(hits.data());
    }
}

BENCHMARK(BM_LinkTextLayout)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawFreeTypeGlyphs)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RaycastThousandElements)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawPointInRects)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return QuillBench::RunWithRatios(argc, argv,
                                     {{"BM_LinkTextLayout/repeats:5_median", "BM_RawFreeTypeGlyphs/repeats:5_median", 2.0},
                                      {"BM_RaycastThousandElements/repeats:5_median", "BM_RawPointInRects/repeats:5_median", 0}});
}
