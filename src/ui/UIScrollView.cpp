#include "ui/UIScrollView.h"

#include <stdexcept>

#include "engine/CloneMap.h"
#include "engine/GameObject.h"

namespace GameLib::ui {

using VellumEngine::RectTransform;
using VellumEngine::Transform;
using VellumEngine::UI::ScrollRect;

namespace {
// Turns a failed lookup into an exception that names the element and the path, so callers can use
// the result unchecked.
Transform* Require(Transform* from, const char* path) {
    Transform* t = from->Find(path);
    if (!t) throw std::runtime_error(std::string("UIScrollView on ") + from->name() + ": no child \"" + path + "\"");
    return t;
}
}  // namespace

void UIScrollView::Awake() {
    if (copied_) return;
    Transform* view = Require(transform(), "Viewport");
    _viewRect = RectTransform::Of(*view->gameObject());
    ScrollRect* scroll = view->gameObject()->AddComponent<ScrollRect>();
    _scrollRect = scroll;
    scroll->vertical = false;
    scroll->horizontal = false;
    scroll->decelerationRate = 0.1f;
    Transform* content = Require(transform(), "Viewport/Content");
    RectTransform* contentRect = RectTransform::Of(*content->gameObject());
    _contentRect = contentRect;
    scroll->setContent(contentRect);
    _content = content->gameObject()->AddComponent<UIScrollContent>();
}

void UIScrollView::OnContentSizeChange() {
    ScrollRect* scroll = _scrollRect.get();
    RectTransform* content = _contentRect.get();
    RectTransform* view = _viewRect.get();
    if (!scroll || !content || !view) return;
    // Equal sizes count as fitting: content 400 high in a view of 400 is moved to position 1 and
    // locked, while content 600 high may scroll.
    if (content->sizeDelta().y <= view->sizeDelta().y) {
        scroll->setVerticalNormalizedPosition(1);
        scroll->vertical = false;
    } else {
        scroll->vertical = true;
    }
    if (content->sizeDelta().x <= view->sizeDelta().x) {
        scroll->setHorizontalNormalizedPosition(1);
        scroll->horizontal = false;
    } else {
        scroll->horizontal = true;
    }
}

std::shared_ptr<VellumEngine::Component> UIScrollView::Clone() const {
    auto copy = std::make_shared<UIScrollView>();
    copy->copied_ = true;
    return copy;
}

void UIScrollView::CloneReferences(VellumEngine::Component& copy, const VellumEngine::CloneMap& map) const {
    auto& view = static_cast<UIScrollView&>(copy);
    view._viewRect = map.CopyOf(_viewRect.get());
    view._scrollRect = map.CopyOf(_scrollRect.get());
    view._content = map.CopyOf(_content.get());
    view._contentRect = map.CopyOf(_contentRect.get());
}

}  // namespace GameLib::ui
