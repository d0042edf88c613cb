#pragma once

#include <GL/glew.h>

#include <type_traits>

// The GL entry points of the legacy device: one typed slot per operation, filled from GLEW on the master context
// (what GLEW left empty comes from the window layer's lookup). Every GL call of the device goes through this
// table, so that tests can journal what the device sends on a real context. Slot names drop the "gl" prefix,
// which GLEW's macros claim.
#define ORBEL_GL_LEGACY_ENTRY_POINTS(X)                                                                                \
    X(ActiveTextureARB)                                                                                                \
    X(AttachObjectARB)                                                                                                 \
    X(BindBufferARB)                                                                                                   \
    X(BlendEquation)                                                                                                   \
    X(BlendEquationSeparateEXT)                                                                                        \
    X(BlendFunc)                                                                                                       \
    X(BlendFuncSeparateEXT)                                                                                            \
    X(Clear)                                                                                                           \
    X(ClearColor)                                                                                                      \
    X(ClearDepth)                                                                                                      \
    X(ClearStencil)                                                                                                    \
    X(ColorMask)                                                                                                       \
    X(CompileShaderARB)                                                                                                \
    X(CreateProgramObjectARB)                                                                                          \
    X(CreateShaderObjectARB)                                                                                           \
    X(CullFace)                                                                                                        \
    X(DeleteObjectARB)                                                                                                 \
    X(DepthFunc)                                                                                                       \
    X(DepthMask)                                                                                                       \
    X(Disable)                                                                                                         \
    X(DrawBuffer)                                                                                                      \
    X(Enable)                                                                                                          \
    X(Finish)                                                                                                          \
    X(FrontFace)                                                                                                       \
    X(GetActiveAttribARB)                                                                                              \
    X(GetActiveUniformARB)                                                                                             \
    X(GetAttribLocationARB)                                                                                            \
    X(GetFloatv)                                                                                                       \
    X(GetInfoLogARB)                                                                                                   \
    X(GetIntegerv)                                                                                                     \
    X(GetObjectParameterivARB)                                                                                         \
    X(GetUniformLocationARB)                                                                                           \
    X(LinkProgramARB)                                                                                                  \
    X(LoadIdentity)                                                                                                    \
    X(LoadMatrixf)                                                                                                     \
    X(MatrixMode)                                                                                                      \
    X(MultMatrixf)                                                                                                     \
    X(PixelStorei)                                                                                                     \
    X(PolygonMode)                                                                                                     \
    X(PolygonOffset)                                                                                                   \
    X(ReadBuffer)                                                                                                      \
    X(ReadPixels)                                                                                                      \
    X(Scissor)                                                                                                         \
    X(ShaderSourceARB)                                                                                                 \
    X(StencilFuncSeparate)                                                                                             \
    X(StencilMask)                                                                                                     \
    X(StencilOpSeparate)                                                                                               \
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
    X(UseProgramObjectARB)                                                                                             \
    X(Viewport)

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
