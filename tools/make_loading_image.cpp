// Draws the demo game's first loading picture (a dusk gradient with a quill stroke) and
// writes it as a JPEG: make_loading_image OUT.jpg [WIDTH HEIGHT]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_loading_image OUT.jpg [WIDTH HEIGHT]\n");
        return 2;
    }
    int w = argc > 3 ? std::atoi(argv[2]) : 1280, h = argc > 3 ? std::atoi(argv[3]) : 720;
    std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float t = float(y) / float(h), s = float(x) / float(w);
            float r = 40 + 150 * t, g = 30 + 60 * t * t, b = 90 + 40 * (1 - t);
            // a quill: a slanted, tapering stroke across the middle
            float along = s - 0.25f, across = (float(y) / float(h) - 0.75f + along * 0.6f) * 20.0f;
            float width = 1.0f - std::fabs(along - 0.25f) * 3.5f;
            if (along > 0 && along < 0.5f && std::fabs(across) < width) r = 240, g = 230, b = 210;
            unsigned char* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = (unsigned char)r, p[1] = (unsigned char)g, p[2] = (unsigned char)b;
        }
    }
    if (!stbi_write_jpg(argv[1], w, h, 3, rgb.data(), 88)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
