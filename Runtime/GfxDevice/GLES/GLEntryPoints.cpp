#include "Runtime/GfxDevice/GLES/GLEntryPoints.h"

#include "Platform/Win32/WGL.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <cstring>

namespace {
const GLEntrySlotInfo kSlotInfo[] = {
#define ORBEL_GL_SLOT_INFO(name, type, requirement) {#name, offsetof(GLEntryPoints, name), requirement},
    ORBEL_GL_ENTRY_POINTS(ORBEL_GL_SLOT_INFO)
#undef ORBEL_GL_SLOT_INFO
};
static_assert(sizeof(kSlotInfo) / sizeof(kSlotInfo[0]) == kGLSlotCount);

GLProcAddressLookup g_ProcAddressLookup = nullptr;

void* ResolveIntoSlot(GLEntryPoints& table, int slot, const char* name)
{
    void* address = LookupGLEntryPoint(name);
    if (address != nullptr)
        SetGLEntrySlot(table, slot, address);
    return address;
}

// Tries each name in order while the slot is still empty.
void ResolveFallbacks(GLEntryPoints& table, int slot, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (GetGLEntrySlot(table, slot) != nullptr)
            return;
        ResolveIntoSlot(table, slot, name);
    }
}

// The same name with a suffix, while the slot is empty.
void ResolveWithSuffix(GLEntryPoints& table, int slot, const char* suffix)
{
    EngineString name = GetGLEntrySlotInfo(slot).name;
    name += suffix;
    ResolveFallbacks(table, slot, {name.c_str()});
}

void ResolveUnconditionalFallbacks(GLEntryPoints& table, int level)
{
    ResolveFallbacks(table, kGLSlot_glPatchParameteri, {"glPatchParameteriOES", "glPatchParameteriEXT"});
    ResolveFallbacks(table, kGLSlot_glPatchParameterfv, {"glPatchParameterfvOES", "glPatchParameterfvEXT"});

    for (int slot = kGLSlot_glTextureStorage1D; slot <= kGLSlot_glGetTextureParameteriv; ++slot) {
        if (slot == kGLSlot_glTextureParameteriiv || slot == kGLSlot_glTextureParameteriuiv)
            continue;
        ResolveWithSuffix(table, slot, "EXT");
    }
    ResolveFallbacks(table, kGLSlot_glTextureParameteriiv, {"glTextureParameteriiEXT"});
    ResolveFallbacks(table, kGLSlot_glTextureParameteriuiv, {"glTextureParameteriuiEXT"});
    ResolveFallbacks(table, kGLSlot_glTexturePageCommitment,
                     {"glTexturePageCommitmentARB", "glTexturePageCommitmentEXT"});

    for (int slot : {kGLSlot_glNamedBufferStorage, kGLSlot_glNamedBufferData, kGLSlot_glNamedBufferSubData,
                     kGLSlot_glFlushMappedNamedBufferRange, kGLSlot_glMapNamedBufferRange, kGLSlot_glUnmapNamedBuffer,
                     kGLSlot_glCheckNamedFramebufferStatus, kGLSlot_glGetNamedFramebufferParameteriv,
                     kGLSlot_glGetNamedFramebufferAttachmentParameteriv, kGLSlot_glNamedRenderbufferStorage,
                     kGLSlot_glNamedRenderbufferStorageMultisample})
        ResolveWithSuffix(table, slot, "EXT");
    ResolveFallbacks(table, kGLSlot_glBufferStorage, {"glBufferStorage", "glBufferStorageEXT"});

    // The EXT multisample storage wins over the core one wherever both exist.
    ResolveIntoSlot(table, kGLSlot_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
    ResolveFallbacks(table, kGLSlot_glRenderbufferStorageMultisample,
                     {"glRenderbufferStorageMultisampleIMG", "glRenderbufferStorageMultisampleAPPLE",
                      "glRenderbufferStorageMultisampleNV"});
    ResolveFallbacks(table, kGLSlot_glFramebufferTexture2DMultisample,
                     {"glFramebufferTexture2DMultisampleEXT", "glFramebufferTexture2DMultisampleIMG"});
    ResolveFallbacks(table, kGLSlot_glResolveMultisampleFramebuffer, {"glResolveMultisampleFramebufferAPPLE"});

    const bool es = IsGfxLevelES(level, 1);
    const bool core = IsGfxLevelCore(level, 6);
    if (es) {
        ResolveFallbacks(table, kGLSlot_glDebugMessageControl, {"glDebugMessageControlKHR"});
        ResolveFallbacks(table, kGLSlot_glDebugMessageCallback, {"glDebugMessageCallbackKHR"});
        ResolveFallbacks(table, kGLSlot_glDebugMessageInsert, {"glDebugMessageInsertKHR"});
        ResolveFallbacks(table, kGLSlot_glObjectLabel, {"glObjectLabelKHR"});
        ResolveFallbacks(table, kGLSlot_glGetObjectLabel, {"glGetObjectLabelKHR"});
        ResolveFallbacks(table, kGLSlot_glPushDebugGroup, {"glPushDebugGroupKHR"});
        ResolveFallbacks(table, kGLSlot_glPopDebugGroup, {"glPopDebugGroupKHR"});
    } else if (core) {
        for (int slot = kGLSlot_glDebugMessageControl; slot <= kGLSlot_glPopDebugGroup; ++slot)
            ResolveFallbacks(table, slot, {GetGLEntrySlotInfo(slot).name});
    }
    ResolveFallbacks(table, kGLSlot_glDebugMessageControl, {"glDebugMessageControlARB"});
    ResolveFallbacks(table, kGLSlot_glDebugMessageCallback, {"glDebugMessageCallbackARB"});
    ResolveFallbacks(table, kGLSlot_glDebugMessageInsert, {"glDebugMessageInsertARB"});
    for (int slot = kGLSlot_glPushGroupMarkerEXT; slot <= kGLSlot_glGetObjectLabelEXT; ++slot)
        ResolveFallbacks(table, slot, {GetGLEntrySlotInfo(slot).name});

    for (int slot = kGLSlot_glGenQueries; slot <= kGLSlot_glGetQueryObjectuiv; ++slot)
        ResolveWithSuffix(table, slot, "EXT");
    for (int slot : {kGLSlot_glQueryCounter, kGLSlot_glGetQueryObjectui64v}) {
        ResolveWithSuffix(table, slot, "EXT");
        ResolveWithSuffix(table, slot, "NV");
    }
}

void ResolveExtensionFallbacks(const GLApi& api, GLEntryPoints& table)
{
    if (api.QueryExtension("GL_OES_texture_3D")) {
        ResolveFallbacks(table, kGLSlot_glTexImage3D, {"glTexImage3DOES"});
        ResolveFallbacks(table, kGLSlot_glTexSubImage3D, {"glTexSubImage3DOES"});
    }
    if (api.QueryExtension("GL_OES_vertex_array_object")) {
        ResolveFallbacks(table, kGLSlot_glBindVertexArray, {"glBindVertexArrayOES"});
        ResolveFallbacks(table, kGLSlot_glDeleteVertexArrays, {"glDeleteVertexArraysOES"});
        ResolveFallbacks(table, kGLSlot_glGenVertexArrays, {"glGenVertexArraysOES"});
    }
    if (api.QueryExtension("GL_EXT_disjoint_timer_query"))
        ResolveFallbacks(table, kGLSlot_glGenQueries, {"glGenQueriesEXT"});
    if (api.QueryExtension("GL_EXT_draw_buffers"))
        ResolveFallbacks(table, kGLSlot_glDrawBuffers, {"glDrawBuffersEXT"});
    else if (api.QueryExtension("GL_NV_draw_buffers"))
        ResolveFallbacks(table, kGLSlot_glDrawBuffers, {"glDrawBuffersNV"});
    if (api.QueryExtension("GL_NV_read_buffer"))
        ResolveFallbacks(table, kGLSlot_glReadBuffer, {"glReadBufferNV"});
    if (api.QueryExtension("GL_NV_framebuffer_blit"))
        ResolveFallbacks(table, kGLSlot_glBlitFramebuffer, {"glBlitFramebufferNV"});
    if (api.QueryExtension("GL_EXT_discard_framebuffer"))
        ResolveFallbacks(table, kGLSlot_glInvalidateFramebuffer, {"glDiscardFramebufferEXT"});
    if (api.QueryExtension("GL_EXT_map_buffer_range")) {
        ResolveFallbacks(table, kGLSlot_glMapBufferRange, {"glMapBufferRangeEXT"});
        ResolveFallbacks(table, kGLSlot_glFlushMappedBufferRange, {"glFlushMappedBufferRangeEXT"});
        ResolveFallbacks(table, kGLSlot_glUnmapBuffer, {"glUnmapBufferOES", "glUnmapBufferEXT"});
    }
    if (api.QueryExtension("GL_OES_map_buffer")) {
        ResolveFallbacks(table, kGLSlot_glMapBufferOES, {"glMapBufferOES"});
        ResolveFallbacks(table, kGLSlot_glUnmapBuffer, {"glUnmapBufferOES"});
    }
    if (api.QueryExtension("GL_OES_get_program_binary")) {
        ResolveFallbacks(table, kGLSlot_glGetProgramBinary, {"glGetProgramBinaryOES"});
        ResolveFallbacks(table, kGLSlot_glProgramBinary, {"glProgramBinaryOES"});
    }
    if (api.QueryExtension("GL_OES_draw_elements_base_vertex")) {
        ResolveFallbacks(table, kGLSlot_glDrawElementsBaseVertex, {"glDrawElementsBaseVertexOES"});
        ResolveFallbacks(table, kGLSlot_glDrawElementsInstancedBaseVertex, {"glDrawElementsInstancedBaseVertexOES"});
    } else if (api.QueryExtension("GL_EXT_draw_elements_base_vertex")) {
        ResolveFallbacks(table, kGLSlot_glDrawElementsBaseVertex, {"glDrawElementsBaseVertexEXT"});
        ResolveFallbacks(table, kGLSlot_glDrawElementsInstancedBaseVertex, {"glDrawElementsInstancedBaseVertexEXT"});
    }
    if (api.QueryExtension("GL_ARB_sparse_texture"))
        ResolveFallbacks(table, kGLSlot_glTexPageCommitment, {"glTexPageCommitmentARB"});
    else if (api.QueryExtension("GL_EXT_sparse_texture"))
        ResolveFallbacks(table, kGLSlot_glTexPageCommitment, {"glTexPageCommitmentEXT"});
    if (api.QueryExtension("GL_EXT_texture_storage")) {
        ResolveFallbacks(table, kGLSlot_glTexStorage2D, {"glTexStorage2DEXT"});
        ResolveFallbacks(table, kGLSlot_glTexStorage3D, {"glTexStorage3DEXT"});
    }
    if (api.QueryExtension("GL_KHR_blend_equation_advanced"))
        ResolveFallbacks(table, kGLSlot_glBlendBarrier, {"glBlendBarrierKHR"});
    else if (api.QueryExtension("GL_NV_blend_equation_advanced"))
        ResolveFallbacks(table, kGLSlot_glBlendBarrier, {"glBlendBarrierNV"});
}

bool IsRequired(GLEntryRequirement requirement, int level)
{
    if (requirement == kGLRequiredAlways)
        return true;
    return requirement == kGLRequiredAboveES2 && level != 1;
}

// A blank or the end must follow a hit, so a name that only begins a longer one does not count.
bool ExtensionListContains(const char* list, const char* name)
{
    const size_t length = std::strlen(name);
    if (list == nullptr || length == 0)
        return false;
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const char next = at[length];
        if (next == ' ' || next == '\0')
            return true;
    }
    return false;
}
} // namespace

const GLEntrySlotInfo& GetGLEntrySlotInfo(int slot)
{
    return kSlotInfo[slot];
}

void* GetGLEntrySlot(const GLEntryPoints& table, int slot)
{
    void* address = nullptr;
    std::memcpy(&address, reinterpret_cast<const char*>(&table) + kSlotInfo[slot].offset, sizeof(address));
    return address;
}

void SetGLEntrySlot(GLEntryPoints& table, int slot, void* address)
{
    std::memcpy(reinterpret_cast<char*>(&table) + kSlotInfo[slot].offset, &address, sizeof(address));
}

void* LookupGLEntryPoint(const char* name)
{
    return g_ProcAddressLookup != nullptr ? g_ProcAddressLookup(name) : GetGLProcAddress(name);
}

GLProcAddressLookup SetGLProcAddressLookup(GLProcAddressLookup lookup)
{
    GLProcAddressLookup previous = g_ProcAddressLookup;
    g_ProcAddressLookup = lookup;
    return previous;
}

bool GLApi::LoadEntryPoints(int level)
{
    for (int slot = 0; slot < kGLSlotCount; ++slot)
        if (slot < kGLSlot_glTexturePageCommitment)
            ResolveIntoSlot(gl, slot, kSlotInfo[slot].name);
    ResolveUnconditionalFallbacks(gl, level);

    // The extension queries below call through the table: without them nothing more can be asked.
    const bool canQuery =
        gl.glGetString != nullptr && gl.glGetIntegerv != nullptr && (level == 1 || gl.glGetStringi != nullptr);
    if (canQuery)
        ResolveExtensionFallbacks(*this, gl);

    bool complete = true;
    for (int slot = 0; slot < kGLSlotCount; ++slot) {
        if (GetGLEntrySlot(gl, slot) == nullptr && IsRequired(kSlotInfo[slot].requirement, level)) {
            PrintToLog("OpenGL: missing required entry point %s\n", kSlotInfo[slot].name);
            complete = false;
        }
    }
    return complete;
}

bool GLApi::QueryExtension(const char* name) const
{
    if (HasCommandLineArgument("no-extensions"))
        return false;
    if (GetGpuCaps().glLevel == 1) {
        if (gl.glGetString == nullptr)
            return false;
        return ExtensionListContains(reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)), name);
    }
    if (gl.glGetIntegerv == nullptr || gl.glGetStringi == nullptr)
        return false;
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint index = 0; index < count; ++index) {
        const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, index));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

EngineString GLApi::GetExtensionsString() const
{
    EngineString text;
    if (GetGpuCaps().glLevel == 1) {
        const char* list =
            gl.glGetString != nullptr ? reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)) : nullptr;
        if (list != nullptr)
            text = list;
        return text;
    }
    if (gl.glGetIntegerv == nullptr || gl.glGetStringi == nullptr)
        return text;
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint index = 0; index < count; ++index) {
        const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, index));
        text += ' ';
        if (extension != nullptr)
            text += extension;
    }
    return text;
}

EngineString GLApi::GetDriverString(int index) const
{
    static const GLenum kNames[] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS};
    if (index < 0 || index > 3 || gl.glGetString == nullptr)
        return EngineString();
    const char* text = reinterpret_cast<const char*>(gl.glGetString(kNames[index]));
    return text != nullptr ? EngineString(text) : EngineString();
}
