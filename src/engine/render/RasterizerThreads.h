#pragma once

namespace VellumEngine {

// The thread count of a software rasteriser (Mesa's llvmpipe), chosen before the driver
// loads. Measured on the demo's frames, one thread gives the most frames per CPU-second
// (each thread past it adds CPU for little time), and a machine running many players at
// once (a test suite, a server) is best served so. A user's LP_NUM_THREADS is kept.
class RasterizerThreads {
public:
    static constexpr int kHeadless = 1;
    static void ChooseForHeadless();
};

}  // namespace VellumEngine
