#pragma once
#include <memory>

#include "engine/Behaviour.h"

namespace VellumEngine::UI {

// Clips the drawing of the graphics below its element to the shape of the element's
// graphic (where it covers: a sprite's transparent pixels let nothing through), through
// the stencil buffer; raycasts below it are clipped to the graphic's rectangle. The
// graphic itself shows only with showMaskGraphic. Masks inside masks clip to the
// intersection. Without a graphic on its element it clips nothing.
class Mask : public Behaviour {
public:
    bool showMaskGraphic() const { return showMaskGraphic_; }
    void setShowMaskGraphic(bool show) { showMaskGraphic_ = show; }

    std::shared_ptr<Component> Clone() const override { return std::make_shared<Mask>(*this); }

private:
    bool showMaskGraphic_ = true;
};

}  // namespace VellumEngine::UI
