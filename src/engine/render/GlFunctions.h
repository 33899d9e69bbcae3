#pragma once
// The OpenGL ES functions the renderer calls, through a table filled when a graphics
// context is made: the GLES library is opened then, so a run that never renders does not
// load it. Every render file includes this header instead of <GLES3/gl3.h>; the macros
// below turn each call, glClear(...) for instance, into a call through the table.
#include <GLES3/gl3.h>

#include <string>

#define QB_GL_FUNCTIONS(X) \
    X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) X(glBindFramebuffer)                \
    X(glBindRenderbuffer) X(glBindTexture) X(glBindVertexArray) X(glBlendFunc) X(glBlendFuncSeparate)                \
    X(glBlitFramebuffer) X(glBufferData) X(glBufferSubData) X(glClear) X(glClearColor) X(glClientWaitSync) X(glCompileShader)            \
    X(glCreateProgram) X(glCreateShader) X(glCullFace) X(glDeleteBuffers) X(glDeleteFramebuffers)                    \
    X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteShader) X(glDeleteSync) X(glDeleteTextures) X(glDeleteVertexArrays)        \
    X(glDepthFunc) X(glDepthMask) X(glDisable) X(glDrawArrays) X(glDrawElements) X(glEnable)                         \
    X(glEnableVertexAttribArray) X(glFenceSync) X(glFinish) X(glFramebufferRenderbuffer) X(glFramebufferTexture2D)                  \
    X(glGenBuffers) X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenTextures) X(glGenVertexArrays)                 \
    X(glGenerateMipmap) X(glGetActiveUniform) X(glGetError) X(glGetIntegerv) X(glGetProgramInfoLog)                  \
    X(glGetProgramiv) X(glGetShaderInfoLog) X(glGetShaderiv) X(glGetString) X(glGetUniformLocation)                  \
    X(glInvalidateFramebuffer) X(glLinkProgram) X(glPixelStorei) X(glReadPixels) X(glRenderbufferStorage)            \
    X(glColorMask) X(glScissor) X(glShaderSource) X(glStencilFunc) X(glStencilOp) X(glTexImage2D) X(glTexParameteri) X(glTexStorage2D) X(glTexSubImage2D)           \
    X(glUniform1f) X(glUniform1i) X(glUniform2f) X(glUniform3f) X(glUniform4f) X(glUniformMatrix4fv)                 \
    X(glUseProgram) X(glVertexAttrib3f) X(glVertexAttrib4f) X(glVertexAttribPointer) X(glViewport)

namespace VellumEngine {

// A default-made table has null in every pointer. Load assigns one over glFunctions when a
// function is missing, so a failed load does not leave the table partly filled.
struct GlFunctions {
// For glClear this gives decltype(&::glClear) glClear = nullptr. The type comes from gl3.h, so
// arguments are checked as in a direct call. The leading :: picks the global function, since the
// field has the same name, and decltype does not evaluate its operand, so no reference to the
// library is left for the linker.
#define QB_GL_FIELD(name) decltype(&::name) name = nullptr;
    QB_GL_FUNCTIONS(QB_GL_FIELD)
#undef QB_GL_FIELD

    // Opens the GLES library (once) and fills the table; false, with the library's name and
    // the reason in error, when it cannot. Called before a context's first GL call.
    static bool Load(std::string& error);
};

// The table; null entries until Load succeeds.
extern GlFunctions glFunctions;

}  // namespace VellumEngine

#define glActiveTexture(...) ::VellumEngine::glFunctions.glActiveTexture(__VA_ARGS__)
#define glAttachShader(...) ::VellumEngine::glFunctions.glAttachShader(__VA_ARGS__)
#define glBindAttribLocation(...) ::VellumEngine::glFunctions.glBindAttribLocation(__VA_ARGS__)
#define glBindBuffer(...) ::VellumEngine::glFunctions.glBindBuffer(__VA_ARGS__)
#define glBindFramebuffer(...) ::VellumEngine::glFunctions.glBindFramebuffer(__VA_ARGS__)
#define glBindRenderbuffer(...) ::VellumEngine::glFunctions.glBindRenderbuffer(__VA_ARGS__)
#define glBindTexture(...) ::VellumEngine::glFunctions.glBindTexture(__VA_ARGS__)
#define glBindVertexArray(...) ::VellumEngine::glFunctions.glBindVertexArray(__VA_ARGS__)
#define glBlendFunc(...) ::VellumEngine::glFunctions.glBlendFunc(__VA_ARGS__)
#define glBlendFuncSeparate(...) ::VellumEngine::glFunctions.glBlendFuncSeparate(__VA_ARGS__)
#define glBlitFramebuffer(...) ::VellumEngine::glFunctions.glBlitFramebuffer(__VA_ARGS__)
#define glBufferData(...) ::VellumEngine::glFunctions.glBufferData(__VA_ARGS__)
#define glBufferSubData(...) ::VellumEngine::glFunctions.glBufferSubData(__VA_ARGS__)
#define glClear(...) ::VellumEngine::glFunctions.glClear(__VA_ARGS__)
#define glClearColor(...) ::VellumEngine::glFunctions.glClearColor(__VA_ARGS__)
#define glClientWaitSync(...) ::VellumEngine::glFunctions.glClientWaitSync(__VA_ARGS__)
#define glCompileShader(...) ::VellumEngine::glFunctions.glCompileShader(__VA_ARGS__)
#define glCreateProgram(...) ::VellumEngine::glFunctions.glCreateProgram(__VA_ARGS__)
#define glCreateShader(...) ::VellumEngine::glFunctions.glCreateShader(__VA_ARGS__)
#define glCullFace(...) ::VellumEngine::glFunctions.glCullFace(__VA_ARGS__)
#define glDeleteBuffers(...) ::VellumEngine::glFunctions.glDeleteBuffers(__VA_ARGS__)
#define glDeleteFramebuffers(...) ::VellumEngine::glFunctions.glDeleteFramebuffers(__VA_ARGS__)
#define glDeleteProgram(...) ::VellumEngine::glFunctions.glDeleteProgram(__VA_ARGS__)
#define glDeleteRenderbuffers(...) ::VellumEngine::glFunctions.glDeleteRenderbuffers(__VA_ARGS__)
#define glDeleteShader(...) ::VellumEngine::glFunctions.glDeleteShader(__VA_ARGS__)
#define glDeleteSync(...) ::VellumEngine::glFunctions.glDeleteSync(__VA_ARGS__)
#define glDeleteTextures(...) ::VellumEngine::glFunctions.glDeleteTextures(__VA_ARGS__)
#define glDeleteVertexArrays(...) ::VellumEngine::glFunctions.glDeleteVertexArrays(__VA_ARGS__)
#define glDepthFunc(...) ::VellumEngine::glFunctions.glDepthFunc(__VA_ARGS__)
#define glDepthMask(...) ::VellumEngine::glFunctions.glDepthMask(__VA_ARGS__)
#define glDisable(...) ::VellumEngine::glFunctions.glDisable(__VA_ARGS__)
#define glDrawArrays(...) ::VellumEngine::glFunctions.glDrawArrays(__VA_ARGS__)
#define glDrawElements(...) ::VellumEngine::glFunctions.glDrawElements(__VA_ARGS__)
#define glEnable(...) ::VellumEngine::glFunctions.glEnable(__VA_ARGS__)
#define glEnableVertexAttribArray(...) ::VellumEngine::glFunctions.glEnableVertexAttribArray(__VA_ARGS__)
#define glFenceSync(...) ::VellumEngine::glFunctions.glFenceSync(__VA_ARGS__)
#define glFinish(...) ::VellumEngine::glFunctions.glFinish(__VA_ARGS__)
#define glFramebufferRenderbuffer(...) ::VellumEngine::glFunctions.glFramebufferRenderbuffer(__VA_ARGS__)
#define glFramebufferTexture2D(...) ::VellumEngine::glFunctions.glFramebufferTexture2D(__VA_ARGS__)
#define glGenBuffers(...) ::VellumEngine::glFunctions.glGenBuffers(__VA_ARGS__)
#define glGenFramebuffers(...) ::VellumEngine::glFunctions.glGenFramebuffers(__VA_ARGS__)
#define glGenRenderbuffers(...) ::VellumEngine::glFunctions.glGenRenderbuffers(__VA_ARGS__)
#define glGenTextures(...) ::VellumEngine::glFunctions.glGenTextures(__VA_ARGS__)
#define glGenVertexArrays(...) ::VellumEngine::glFunctions.glGenVertexArrays(__VA_ARGS__)
#define glGenerateMipmap(...) ::VellumEngine::glFunctions.glGenerateMipmap(__VA_ARGS__)
#define glGetActiveUniform(...) ::VellumEngine::glFunctions.glGetActiveUniform(__VA_ARGS__)
#define glGetError(...) ::VellumEngine::glFunctions.glGetError(__VA_ARGS__)
#define glGetIntegerv(...) ::VellumEngine::glFunctions.glGetIntegerv(__VA_ARGS__)
#define glGetProgramInfoLog(...) ::VellumEngine::glFunctions.glGetProgramInfoLog(__VA_ARGS__)
#define glGetProgramiv(...) ::VellumEngine::glFunctions.glGetProgramiv(__VA_ARGS__)
#define glGetShaderInfoLog(...) ::VellumEngine::glFunctions.glGetShaderInfoLog(__VA_ARGS__)
#define glGetShaderiv(...) ::VellumEngine::glFunctions.glGetShaderiv(__VA_ARGS__)
#define glGetString(...) ::VellumEngine::glFunctions.glGetString(__VA_ARGS__)
#define glGetUniformLocation(...) ::VellumEngine::glFunctions.glGetUniformLocation(__VA_ARGS__)
#define glInvalidateFramebuffer(...) ::VellumEngine::glFunctions.glInvalidateFramebuffer(__VA_ARGS__)
#define glLinkProgram(...) ::VellumEngine::glFunctions.glLinkProgram(__VA_ARGS__)
#define glPixelStorei(...) ::VellumEngine::glFunctions.glPixelStorei(__VA_ARGS__)
#define glReadPixels(...) ::VellumEngine::glFunctions.glReadPixels(__VA_ARGS__)
#define glRenderbufferStorage(...) ::VellumEngine::glFunctions.glRenderbufferStorage(__VA_ARGS__)
#define glColorMask(...) ::VellumEngine::glFunctions.glColorMask(__VA_ARGS__)
#define glScissor(...) ::VellumEngine::glFunctions.glScissor(__VA_ARGS__)
#define glShaderSource(...) ::VellumEngine::glFunctions.glShaderSource(__VA_ARGS__)
#define glStencilFunc(...) ::VellumEngine::glFunctions.glStencilFunc(__VA_ARGS__)
#define glStencilOp(...) ::VellumEngine::glFunctions.glStencilOp(__VA_ARGS__)
#define glTexImage2D(...) ::VellumEngine::glFunctions.glTexImage2D(__VA_ARGS__)
#define glTexParameteri(...) ::VellumEngine::glFunctions.glTexParameteri(__VA_ARGS__)
#define glTexStorage2D(...) ::VellumEngine::glFunctions.glTexStorage2D(__VA_ARGS__)
#define glTexSubImage2D(...) ::VellumEngine::glFunctions.glTexSubImage2D(__VA_ARGS__)
#define glUniform1f(...) ::VellumEngine::glFunctions.glUniform1f(__VA_ARGS__)
#define glUniform1i(...) ::VellumEngine::glFunctions.glUniform1i(__VA_ARGS__)
#define glUniform2f(...) ::VellumEngine::glFunctions.glUniform2f(__VA_ARGS__)
#define glUniform3f(...) ::VellumEngine::glFunctions.glUniform3f(__VA_ARGS__)
#define glUniform4f(...) ::VellumEngine::glFunctions.glUniform4f(__VA_ARGS__)
// The whole argument list is passed on as written, however many commas it holds.
#define glUniformMatrix4fv(...) ::VellumEngine::glFunctions.glUniformMatrix4fv(__VA_ARGS__)
#define glUseProgram(...) ::VellumEngine::glFunctions.glUseProgram(__VA_ARGS__)
#define glVertexAttrib3f(...) ::VellumEngine::glFunctions.glVertexAttrib3f(__VA_ARGS__)
#define glVertexAttrib4f(...) ::VellumEngine::glFunctions.glVertexAttrib4f(__VA_ARGS__)
#define glVertexAttribPointer(...) ::VellumEngine::glFunctions.glVertexAttribPointer(__VA_ARGS__)
// Only calls are redirected. Taking the address with &glViewport would still name the library's
// own function; glFunctions.glViewport is the pointer to use.
#define glViewport(...) ::VellumEngine::glFunctions.glViewport(__VA_ARGS__)
