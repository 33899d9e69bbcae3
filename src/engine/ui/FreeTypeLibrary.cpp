// The FreeType functions the engine calls, forwarded to the library opened on first use.
#include "engine/ui/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/platform/LibraryTable.h"

#define QB_FREETYPE_FUNCTIONS(X)                                                                                 \
    X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Set_Pixel_Sizes)                 \
    X(FT_Get_Char_Index) X(FT_Load_Char) X(FT_Load_Glyph)

namespace {

struct FreeTypeApi : VellumEngine::LibraryTable {
    QB_FREETYPE_FUNCTIONS(QB_LIBRARY_FIELD)
};

bool Fill(VellumEngine::SharedLibrary& library, FreeTypeApi& table) {
    return true QB_FREETYPE_FUNCTIONS(QB_LIBRARY_RESOLVE);
}

// Opened once, kept for the life of the process (faces live in static caches until exit).
const FreeTypeApi& Api() {
    return VellumEngine::OpenLibraryOnce<FreeTypeApi>(
        "the font library FreeType", {"libfreetype.so.6", "libfreetype.so", "libfreetype-6.dll", "freetype.dll"}, Fill);
}

}  // namespace

namespace VellumEngine::FreeTypeLibrary {
bool Available() { return Api().available; }
std::string LoadError() { return Api().error; }
bool Opened() { return VellumEngine::LibraryOpened<FreeTypeApi>(); }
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
