# Libraries of the shell, all from Debian 12 packages (see tools/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
# LuaJIT is linked in whole where its archive is installed: a script's every call into
# native code makes several C API calls, each a call through the PLT into the shared
# library otherwise. The player exports the API (-Wl,-E) for Lua C modules it loads.
find_library(LUAJIT_ARCHIVE NAMES libluajit-5.1.a PATHS ${LUAJIT_LIBRARY_DIRS} NO_DEFAULT_PATH)
if(LUAJIT_ARCHIVE AND NOT WIN32)
  set_property(TARGET PkgConfig::LUAJIT PROPERTY INTERFACE_LINK_LIBRARIES ${LUAJIT_ARCHIVE} m ${CMAKE_DL_LIBS})
  set_property(TARGET PkgConfig::LUAJIT PROPERTY INTERFACE_LINK_OPTIONS "LINKER:-E")
endif()
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(fmt REQUIRED)
# Rendering: OpenGL ES 3.0 through EGL (Mesa's llvmpipe headless), FreeType for labels.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLES REQUIRED IMPORTED_TARGET glesv2)
# The game window: SDL2; on X11 desktops Xlib too, to notice a display that goes away.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
if(NOT WIN32)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
endif()

# Lua C modules: Debian ships them as static archives built against the 5.1 API.
function(qb_find_lua_module var name)
  find_library(${var} NAMES lib${name}.a ${name} REQUIRED)
endfunction()
qb_find_lua_module(LUA_CJSON_LIB lua5.1-cjson)
qb_find_lua_module(LUA_LPEG_LIB lua5.1-lpeg)
qb_find_lua_module(LUA_SOCKET_LIB lua5.1-socket)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)

add_library(qb_lua_modules INTERFACE)
target_link_libraries(qb_lua_modules INTERFACE ${LUA_CJSON_LIB} ${LUA_LPEG_LIB} ${LUA_SOCKET_LIB} PkgConfig::LUAJIT)

add_library(qb_asio INTERFACE)
target_include_directories(qb_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
# One allocation family for asio's handler memory (aligned_alloc with operator delete
# otherwise meets, which the address sanitizer rightly reports).
# asio keeps its per-thread bookkeeping in pthread keys everywhere, as it does on ARM by
# itself: the desktop builds then run the phones' code path.
target_compile_definitions(qb_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC
                                             ASIO_DISABLE_THREAD_KEYWORD_EXTENSION)
target_link_libraries(qb_asio INTERFACE Threads::Threads)

add_library(qb_stb INTERFACE)
target_include_directories(qb_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})
