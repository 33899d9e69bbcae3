#pragma once

namespace QuillLua {

// The copy of the base script compiled into the program, used when the content has none.
const char* BuiltInBaseScript();

}  // namespace QuillLua
