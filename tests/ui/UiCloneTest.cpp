// Instantiate of UI elements: every script-visible component is copied with its settings,
// references inside the copied hierarchy point at the copies, script callbacks start empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/ui/ScrollRect.h"
#include "support/ConsoleCapture.h"
#include "ui/ClickArea.h"
#include "ui/DragTrigger.h"
#include "ui/LinkImageText.h"
#include "ui/TouchTrigger.h"
#include "ui/UIScrollContent.h"
#include "ui/UIScrollView.h"

using namespace VellumEngine;
using GameLib::ui::LinkImageText;
using GameLib::ui::UIScrollContent;
using GameLib::ui::UIScrollView;
using Quillbase::DragTrigger;
using Quillbase::TouchTrigger;

namespace {

class UiCloneTest : public QuillTest::UiFixture {};

template <class T>
int CountOf(GameObject* go) {
    int n = 0;
    for (const auto& c : go->components()) n += dynamic_cast<T*>(c.get()) ? 1 : 0;
    return n;
}

TEST_F(UiCloneTest, ALinkTextCopyIsALinkTextWithItsLinks) {
    GameObject* go = Element("title", 100, 500, 400, 60);
    auto* text = go->AddComponent<LinkImageText>();
    text->setFontSize(22);
    text->setColor({1, 0, 0, 1});
    text->setAlignment(UI::TextAnchor::MiddleCenter);
    text->setText("Menu <a href=shop u=1>Shop</a>");
    text->textHeight = 40;
    text->funLoadSprite = Rec("load");
    int originalClicks = 0;
    text->m_OnHrefClick->AddListener([&](int) { ++originalClicks; });

    GameObject* copy = Object::Instantiate(go);
    copy->transform()->SetParent(canvas->transform(), false);
    auto* copied = copy->GetComponent<LinkImageText>();
    ASSERT_NE(copied, nullptr) << "not downgraded to a plain Text";
    EXPECT_EQ(copied->text(), text->text());
    EXPECT_EQ(copied->m_OutputText, "Menu Shop");
    ASSERT_EQ(copied->m_HrefInfos.size(), 1u);
    EXPECT_EQ(copied->m_HrefInfos[0].name, "shop");
    EXPECT_EQ(copied->fontSize(), 22);
    EXPECT_EQ(copied->alignment(), UI::TextAnchor::MiddleCenter);
    EXPECT_EQ(copied->color(), text->color());
    EXPECT_EQ(copied->textHeight, 40);
    EXPECT_FALSE(copied->funLoadSprite) << "script functions are not copied";
    EXPECT_NE(copied->m_OnHrefClick, text->m_OnHrefClick);

    // The copy lies where the original does, on top of it: its link takes the tap.
    Object::Destroy(go);
    Frames(1);
    int copyClicks = 0;
    copied->m_OnHrefClick->AddListener([&](int n) { copyClicks = n; });
    ASSERT_EQ(copied->m_HrefInfos[0].boxes.size(), 1u);
    Rect b = copied->m_HrefInfos[0].boxes[0];
    Vector3 p = copied->transform()->TransformPoint({b.x + b.width / 2, b.y + b.height / 2, 0});
    Tap(p.x, p.y);
    EXPECT_EQ(copyClicks, 1);
    EXPECT_EQ(originalClicks, 0);
}

TEST_F(UiCloneTest, RelaysAreCopiedWithTheirSettingsAndEmptyCallbacks) {
    GameObject* go = Element("card", 100, 100, 200, 100);
    go->AddComponent<UI::ClickArea>();
    auto* touch = go->AddComponent<TouchTrigger>();
    touch->setParamStyle(1);
    touch->setIsSwallow(false);
    touch->setTouchEnabled(false);
    touch->setLuaCallback(Rec("click"), Value("'T'"), Rec("down"), Rec("up"));
    touch->setLuaDoubleClick(Rec("double"), Value("'T'"));
    GameObject* dragged = Element("handle", 0, 0, 50, 50, go);
    auto* drag = dragged->AddComponent<DragTrigger>();
    drag->setParamStyle(2);
    drag->setLuaCallback(Rec("click"), Value("'D'"), {}, {}, Rec("begin"), Rec("drag"), Rec("end"));

    GameObject* copy = Object::Instantiate(go);
    auto* t = copy->GetComponent<TouchTrigger>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->_paramStyle, 1);
    EXPECT_FALSE(t->_isSwallow);
    EXPECT_FALSE(t->_touchEnabled);
    EXPECT_FALSE(t->_clickCB || t->_downCB || t->_upCB || t->_doubleClick);
    EXPECT_TRUE(t->_target.isNil());
    ASSERT_EQ(copy->transform()->childCount(), 1);
    auto* d = copy->transform()->GetChild(0)->gameObject()->GetComponent<DragTrigger>();
    ASSERT_NE(d, nullptr) << "a DragTrigger stays a DragTrigger";
    EXPECT_EQ(d->_paramStyle, 2);
    EXPECT_FALSE(d->_clickCB || d->_beginDragCB || d->_dragCB || d->_endDragCB);
}

TEST_F(UiCloneTest, AScrollViewCopyScrollsItsOwnContent) {
    QuillTest::ConsoleCapture console;
    GameObject* view = Element("list", 100, 100, 300, 200);
    GameObject* port = Element("Viewport", 0, 0, 300, 200, view);
    port->AddComponent<UI::ClickArea>();
    Element("Content", 0, 0, 300, 600, port);
    auto* original = view->AddComponent<UIScrollView>();
    original->_scrollRect->vertical = true;
    original->_content->onPositionChange = Rec("moved");

    GameObject* copy = Object::Instantiate(view);
    copy->transform()->SetParent(canvas->transform(), false);
    for (const auto& m : console.messages()) ADD_FAILURE() << "the copy finds its layout: " << m.text;
    auto* v = copy->GetComponent<UIScrollView>();
    ASSERT_NE(v, nullptr);
    GameObject* copyPort = copy->transform()->Find("Viewport")->gameObject();
    GameObject* copyContent = copy->transform()->Find("Viewport/Content")->gameObject();
    EXPECT_EQ(CountOf<UI::ScrollRect>(copyPort), 1) << "one scroll controller, not two";
    EXPECT_EQ(CountOf<UIScrollContent>(copyContent), 1);
    EXPECT_EQ(v->_scrollRect.get(), copyPort->GetComponent<UI::ScrollRect>());
    EXPECT_EQ(v->_content.get(), copyContent->GetComponent<UIScrollContent>());
    EXPECT_EQ(v->_contentRect.get(), copyContent->transform());
    EXPECT_EQ(v->_viewRect.get(), copyPort->transform());
    EXPECT_EQ(v->_scrollRect->content(), copyContent->transform()) << "the copy's controller moves the copy's content";
    EXPECT_TRUE(v->_scrollRect->vertical);
    EXPECT_FALSE(v->_content->onPositionChange);
    EXPECT_EQ(v->_content->_rect, original->_content->_rect);
}

}  // namespace
