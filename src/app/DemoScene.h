#pragma once

namespace Quillbase {

// The demo game's scene pieces, as a template that its scripts instantiate: a floating
// and a rotating prop, a shuttling platform, water, a ball above a trigger, and a burst
// of sparks aimed at a wall, seen by a camera of their own drawn as an inset.
class DemoScene {
public:
    static constexpr const char* kPlaygroundPath = "demo/Playground";
    static void Register();
};

}  // namespace Quillbase
