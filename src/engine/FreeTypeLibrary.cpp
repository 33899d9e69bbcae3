// The FreeType functions the engine calls, forwarded to the library opened on first use.
#include "engine/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>

#include "engine/Console.h"
#include "engine/SharedLibrary.h"

#define QB_FREETYPE_FUNCTIONS(X)                                                                                 \
    X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Set_Pixel_Sizes)                 \
    X(FT_Get_Char_Index) X(FT_Load_Char) X(FT_Load_Glyph)

namespace {

struct FreeTypeApi {
#define QB_FREETYPE_FIELD(name) decltype(&::name) name = nullptr;
    QB_FREETYPE_FUNCTIONS(QB_FREETYPE_FIELD)
#undef QB_FREETYPE_FIELD
    bool available = false;
    std::string error;
    VellumEngine::SharedLibrary* library = nullptr;  // kept open, like the table itself
};

std::atomic<bool> opened{false};

// Opened once, kept for the life of the process (faces live in static caches until exit).
const FreeTypeApi& Api() {
    static const FreeTypeApi* api = [] {
        auto* a = new FreeTypeApi;
        auto* library = a->library =
            new VellumEngine::SharedLibrary({"libfreetype.so.6", "libfreetype.so", "libfreetype-6.dll", "freetype.dll"});
        bool complete = library->loaded();
#define QB_FREETYPE_LOAD(name) complete = complete && library->Resolve(a->name, #name);
        QB_FREETYPE_FUNCTIONS(QB_FREETYPE_LOAD)
#undef QB_FREETYPE_LOAD
        a->available = complete;
        if (!complete) {
            a->error = "the font library FreeType could not be opened: " + library->error();
            VellumEngine::Console::Write(VellumEngine::LogType::Error, a->error);
        }
        opened = true;
        return a;
    }();
    return *api;
}

}  // namespace

namespace VellumEngine::FreeTypeLibrary {
bool Available() { return Api().available; }
std::string LoadError() { return Api().error; }
bool Opened() { return opened; }
}  // namespace VellumEngine::FreeTypeLibrary

// Without the library no FT_Library starts, so no face exists; each call fails as FreeType's do.
FT_Error FT_Init_FreeType(FT_Library* library) {
    if (Api().available) return Api().FT_Init_FreeType(library);
    *library = nullptr;
    return FT_Err_Cannot_Open_Resource;
}
FT_Error FT_Done_FreeType(FT_Library library) {
    return Api().available ? Api().FT_Done_FreeType(library) : FT_Err_Invalid_Library_Handle;
}
FT_Error FT_New_Face(FT_Library library, const char* path, FT_Long index, FT_Face* face) {
    if (Api().available) return Api().FT_New_Face(library, path, index, face);
    *face = nullptr;
    return FT_Err_Invalid_Library_Handle;
}
FT_Error FT_Done_Face(FT_Face face) { return Api().available ? Api().FT_Done_Face(face) : FT_Err_Invalid_Face_Handle; }
FT_Error FT_Set_Pixel_Sizes(FT_Face face, FT_UInt width, FT_UInt height) {
    return Api().available ? Api().FT_Set_Pixel_Sizes(face, width, height) : FT_Err_Invalid_Face_Handle;
}
FT_UInt FT_Get_Char_Index(FT_Face face, FT_ULong code) { return Api().available ? Api().FT_Get_Char_Index(face, code) : 0; }
FT_Error FT_Load_Char(FT_Face face, FT_ULong code, FT_Int32 flags) {
    return Api().available ? Api().FT_Load_Char(face, code, flags) : FT_Err_Invalid_Face_Handle;
}
FT_Error FT_Load_Glyph(FT_Face face, FT_UInt index, FT_Int32 flags) {
    return Api().available ? Api().FT_Load_Glyph(face, index, flags) : FT_Err_Invalid_Face_Handle;
}
