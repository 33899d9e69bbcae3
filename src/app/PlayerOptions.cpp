#include "app/PlayerOptions.h"

#include <cstdlib>

#include "app/PlayerPlatform.h"

namespace Quillbase {
namespace {
// Accepts text only if strtod consumes all of it: "12" passes, "12x" stops at the x and fails.
// Forms such as "1e3" or "inf" count as numbers too, so callers check the range themselves. out is
// written even on failure.
bool ParseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // For empty text strtod leaves end at the start, which is also the end of the string, so
    // emptiness needs its own test.
    return !text.empty() && end == text.c_str() + text.size();
}
}  // namespace

std::string PlayerOptions::Usage() {
    return "usage: quillbase [OPTIONS]\n"
           "  --data DIR|FILE     application data directory: on the desktop platform a folder that\n"
           "                      holds ShippedContent/; on android the application package (a zip\n"
           "                      with the content under assets/) or such a folder, packed on the fly.\n"
           "                      Default: the demo game, content/ of the source tree.\n"
           "  --platform NAME     desktop (default) or android; emulated platform classes too:\n"
           "                      ios (--data: the bundle's data folder, holding Raw/), editor and\n"
           "                      macos-editor (--data: a project's Assets folder, holding\n"
           "                      ShippedContent/), console (--data: as on the desktop); a folder\n"
           "                      holding ShippedContent/ is given a bundle or project of its own\n"
           "  --persistent DIR    persistent data directory (default $XDG_DATA_HOME/quillbase,\n"
           "                      else ~/.local/share/quillbase)\n"
           "  --frames N          stop after N frames, exit code 0\n"
           "  --fixed-dt SECONDS  virtual clock: frames back to back, each advancing time by SECONDS\n"
           "  --screen WxH        screen size in pixels (default 1280x720)\n"
           "  --window            show the game in a window (SDL2); headless without it\n"
           "  --screenshot FILE   write the last frame's screen as a PNG when the run ends\n"
           "  --draw-every-frame  headless: draw every frame, not only those whose picture is wanted\n"
           "  --watch             desktop: reload changed Lua modules in place while running\n"
           "  --strict            exit code 1 at the first uncaught script error, a failing main\n"
           "                      script or a stopped installation; the error is the last line\n"
           "  --dump-api          print every module, class and member of the script API, then exit\n"
           "  --help, --version\n";
}

std::string PlayerOptions::DefaultPersistentDir() {
    // A variable that is set but empty counts as unset, here and for HOME below.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/quillbase";
    const char* home = std::getenv("HOME");
    // Without HOME the folder is relative to the working directory: ./.local/share/quillbase.
    return std::string(home && *home ? home : ".") + "/.local/share/quillbase";
}

std::optional<PlayerOptions> PlayerOptions::Parse(const std::vector<std::string>& args, std::string& error) {
    PlayerOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool inlineValue = false;
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        auto next = [&](std::string& into) {
            if (inlineValue) {
                into = value;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--strict" || arg == "--dump-api" || arg == "--watch") {
            if (inlineValue) {
                error = "option " + arg + " takes no value";
                return std::nullopt;
            }
            (arg == "--strict" ? o.strict : arg == "--watch" ? o.watch : o.dumpApi) = true;
        } else if (arg == "--data") {
            if (!next(o.data)) return std::nullopt;
        } else if (arg == "--persistent") {
            if (!next(o.persistent)) return std::nullopt;
        } else if (arg == "--platform") {
            if (!next(o.platform)) return std::nullopt;
            if (!PlayerPlatform::IsKnown(o.platform)) {
                error = "unknown platform '" + o.platform + "' (" + PlayerPlatform::kNames + ")";
                return std::nullopt;
            }
        } else if (arg == "--frames") {
            std::string text;
            double n = 0;
            if (!next(text)) return std::nullopt;
            if (!ParseNumber(text, n) || n < 0 || n != double((long long)n)) {
                error = "--frames needs a whole number of frames, got '" + text + "'";
                return std::nullopt;
            }
            o.frames = (long long)n;
        } else if (arg == "--fixed-dt") {
            std::string text;
            if (!next(text)) return std::nullopt;
            if (!ParseNumber(text, o.fixedDt) || !(o.fixedDt > 0) || o.fixedDt > 10) {
                error = "--fixed-dt needs a frame time in seconds (above 0, at most 10), got '" + text + "'";
                return std::nullopt;
            }
        } else if (arg == "--window" || arg == "--draw-every-frame") {
            if (inlineValue) {
                error = "option " + arg + " takes no value";
                return std::nullopt;
            }
            (arg == "--window" ? o.window : o.drawEveryFrame) = true;
        } else if (arg == "--screenshot") {
            if (!next(o.screenshot)) return std::nullopt;
        } else if (arg == "--screen") {
            std::string text;
            if (!next(text)) return std::nullopt;
            size_t x = text.find_first_of("xX");
            double w = 0, h = 0;
            if (x == std::string::npos || !ParseNumber(text.substr(0, x), w) || !ParseNumber(text.substr(x + 1), h) || w < 1 ||
                h < 1 || w > 16384 || h > 16384 || w != int(w) || h != int(h)) {
                error = "--screen needs WIDTHxHEIGHT in pixels, got '" + text + "'";
                return std::nullopt;
            }
            o.screenWidth = int(w);
            o.screenHeight = int(h);
        } else {
            error = "unknown option '" + args[i] + "'";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace Quillbase
