#pragma once
#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/UIScrollContent.h"

namespace GameLib::ui {

// Sets up a scroll view on the fixed child layout "Viewport" / "Viewport/Content": a
// scroll controller on the viewport (both directions off, deceleration 0.1) pointed at the
// content, and a UIScrollContent on the content.
class UIScrollView : public VellumEngine::Behaviour {
public:
    VellumEngine::Handle<VellumEngine::RectTransform> _viewRect;
    VellumEngine::Handle<VellumEngine::UI::ScrollRect> _scrollRect;
    VellumEngine::Handle<UIScrollContent> _content;
    VellumEngine::Handle<VellumEngine::RectTransform> _contentRect;

    // Fails (throws) when "Viewport" or "Viewport/Content" is missing; what comes after the
    // missing lookup is not done.
    void Awake() override;
    // Scrolls only along the directions in which the content is larger than the view.
    // Nothing calls it; scripts and tests may.
    void OnContentSizeChange();

    // A copy takes over the scroll controller and content relay that the hierarchy's copy
    // already has, instead of adding new ones.
    std::shared_ptr<VellumEngine::Component> Clone() const override;
    void CloneReferences(VellumEngine::Component& copy, const VellumEngine::CloneMap& map) const override;

private:
    bool copied_ = false;  // made by Instantiate: set up by CloneReferences, not by Awake
};

}  // namespace GameLib::ui
