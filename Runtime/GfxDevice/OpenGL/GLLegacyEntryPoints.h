#pragma once

#include <GL/glew.h>

#include <type_traits>

// The GL entry points of the legacy device: one typed slot per operation, filled from GLEW on the master context
// (what GLEW left empty comes from the window layer's lookup). Every GL call of the device goes through this
// table, so that tests can journal what the device sends on a real context. Slot names drop the "gl" prefix,
// which GLEW's macros claim.
// Slots the device needs on every context; a context without one of them makes no device.
#define ORBEL_GL_LEGACY_REQUIRED_ENTRY_POINTS(X)                                                                       \
    X(ActiveTextureARB)                                                                                                \
    X(AttachObjectARB)                                                                                                 \
    X(BindBufferARB)                                                                                                   \
    X(BindFramebufferEXT)                                                                                              \
    X(BindRenderbufferEXT)                                                                                             \
    X(BindTexture)                                                                                                     \
    X(BlendEquation)                                                                                                   \
    X(BlendEquationSeparateEXT)                                                                                        \
    X(BlendFunc)                                                                                                       \
    X(BlendFuncSeparateEXT)                                                                                            \
    X(BufferDataARB)                                                                                                   \
    X(CheckFramebufferStatusEXT)                                                                                       \
    X(Clear)                                                                                                           \
    X(ClearColor)                                                                                                      \
    X(ClearDepth)                                                                                                      \
    X(ClearStencil)                                                                                                    \
    X(ClientActiveTextureARB)                                                                                          \
    X(Color4f)                                                                                                         \
    X(ColorMask)                                                                                                       \
    X(ColorPointer)                                                                                                    \
    X(CompileShaderARB)                                                                                                \
    X(CompressedTexImage2DARB)                                                                                         \
    X(CompressedTexSubImage2DARB)                                                                                      \
    X(CopyTexSubImage2D)                                                                                               \
    X(CreateProgramObjectARB)                                                                                          \
    X(CreateShaderObjectARB)                                                                                           \
    X(CullFace)                                                                                                        \
    X(DeleteBuffersARB)                                                                                                \
    X(DeleteFramebuffersEXT)                                                                                           \
    X(DeleteObjectARB)                                                                                                 \
    X(DeleteRenderbuffersEXT)                                                                                          \
    X(DeleteTextures)                                                                                                  \
    X(DepthFunc)                                                                                                       \
    X(DepthMask)                                                                                                       \
    X(Disable)                                                                                                         \
    X(DisableClientState)                                                                                              \
    X(DisableVertexAttribArrayARB)                                                                                     \
    X(DrawArrays)                                                                                                      \
    X(DrawBuffer)                                                                                                      \
    X(DrawBuffersARB)                                                                                                  \
    X(DrawElements)                                                                                                    \
    X(Enable)                                                                                                          \
    X(EnableClientState)                                                                                               \
    X(EnableVertexAttribArrayARB)                                                                                      \
    X(Finish)                                                                                                          \
    X(FramebufferRenderbufferEXT)                                                                                      \
    X(FramebufferTexture2DEXT)                                                                                         \
    X(FrontFace)                                                                                                       \
    X(GenBuffersARB)                                                                                                   \
    X(GenFramebuffersEXT)                                                                                              \
    X(GenRenderbuffersEXT)                                                                                             \
    X(GenTextures)                                                                                                     \
    X(GenerateMipmapEXT)                                                                                               \
    X(GetActiveAttribARB)                                                                                              \
    X(GetActiveUniformARB)                                                                                             \
    X(GetAttribLocationARB)                                                                                            \
    X(GetError)                                                                                                        \
    X(GetFloatv)                                                                                                       \
    X(GetInfoLogARB)                                                                                                   \
    X(GetIntegerv)                                                                                                     \
    X(GetObjectParameterivARB)                                                                                         \
    X(GetUniformLocationARB)                                                                                           \
    X(IsTexture)                                                                                                       \
    X(LinkProgramARB)                                                                                                  \
    X(LoadIdentity)                                                                                                    \
    X(LoadMatrixf)                                                                                                     \
    X(MapBufferARB)                                                                                                    \
    X(MatrixMode)                                                                                                      \
    X(MultMatrixf)                                                                                                     \
    X(NormalPointer)                                                                                                   \
    X(PixelStorei)                                                                                                     \
    X(PolygonMode)                                                                                                     \
    X(PolygonOffset)                                                                                                   \
    X(ReadBuffer)                                                                                                      \
    X(ReadPixels)                                                                                                      \
    X(RenderbufferStorageEXT)                                                                                          \
    X(Scissor)                                                                                                         \
    X(ShaderSourceARB)                                                                                                 \
    X(StencilFuncSeparate)                                                                                             \
    X(StencilMask)                                                                                                     \
    X(StencilOpSeparate)                                                                                               \
    X(TexCoordPointer)                                                                                                 \
    X(TexImage2D)                                                                                                      \
    X(TexImage3D)                                                                                                      \
    X(TexParameterf)                                                                                                   \
    X(TexParameteri)                                                                                                   \
    X(TexSubImage2D)                                                                                                   \
    X(Uniform1fvARB)                                                                                                   \
    X(Uniform1iARB)                                                                                                    \
    X(Uniform1ivARB)                                                                                                   \
    X(Uniform2fvARB)                                                                                                   \
    X(Uniform2ivARB)                                                                                                   \
    X(Uniform3fvARB)                                                                                                   \
    X(Uniform3ivARB)                                                                                                   \
    X(Uniform4fvARB)                                                                                                   \
    X(Uniform4ivARB)                                                                                                   \
    X(UniformMatrix4fvARB)                                                                                             \
    X(UnmapBufferARB)                                                                                                  \
    X(UseProgramObjectARB)                                                                                             \
    X(VertexAttribPointerARB)                                                                                          \
    X(VertexPointer)                                                                                                   \
    X(Viewport)

// Slots of extensions the device checks before each use (their capability flag, and the slot itself).
#define ORBEL_GL_LEGACY_OPTIONAL_ENTRY_POINTS(X)                                                                       \
    X(BlitFramebufferEXT)                                                                                              \
    X(FlushMappedBufferRange)                                                                                          \
    X(GetInternalformativ)                                                                                             \
    X(GetTexParameteriv)                                                                                               \
    X(InvalidateBufferData)                                                                                            \
    X(InvalidateBufferSubData)                                                                                         \
    X(MapBufferRange)                                                                                                  \
    X(RenderbufferStorageMultisampleEXT)                                                                               \
    X(TexPageCommitmentARB)                                                                                            \
    X(TexStorage2D)

#define ORBEL_GL_LEGACY_ENTRY_POINTS(X) ORBEL_GL_LEGACY_REQUIRED_ENTRY_POINTS(X) ORBEL_GL_LEGACY_OPTIONAL_ENTRY_POINTS(X)

struct GLLegacyEntryPoints
{
#define ORBEL_GL_LEGACY_DECLARE_SLOT(name) std::decay_t<decltype(gl##name)> name = nullptr;
    ORBEL_GL_LEGACY_ENTRY_POINTS(ORBEL_GL_LEGACY_DECLARE_SLOT)
#undef ORBEL_GL_LEGACY_DECLARE_SLOT
};

enum GLLegacySlot : int
{
#define ORBEL_GL_LEGACY_SLOT_INDEX(name) kGLLegacySlot_##name,
    ORBEL_GL_LEGACY_ENTRY_POINTS(ORBEL_GL_LEGACY_SLOT_INDEX)
#undef ORBEL_GL_LEGACY_SLOT_INDEX
        kGLLegacySlotCount
};

// The process's table (GL entry points are process-wide under GLEW too).
GLLegacyEntryPoints& GetGLLegacyEntryPoints();
// Fills every slot from GLEW, then by name; false when a slot stays empty.
bool FillGLLegacyEntryPoints(GLLegacyEntryPoints& table);

// The GL name of a slot ("glEnable"), and raw access by index; every slot is one function pointer.
const char* GetGLLegacySlotName(int slot);
void* GetGLLegacySlot(const GLLegacyEntryPoints& table, int slot);
void SetGLLegacySlot(GLLegacyEntryPoints& table, int slot, void* address);
