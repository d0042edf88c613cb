#pragma once

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct GpuCaps;
struct GLTranslationTables;

// The lookups the GL wrapper makes into the translation tables.
GLTranslationTables* BuildGLTranslationTables(const GpuCaps& caps, int level);
void DestroyGLTranslationTables(GLTranslationTables* tables);

GLenum GLFramebufferTarget(const GLTranslationTables* tables, int targetIndex);
GLenum GLTextureTarget(const GLTranslationTables* tables, int dimension);
GLenum GLBufferTarget(const GLTranslationTables* tables, int targetIndex);
GLenum GLVertexType(const GLTranslationTables* tables, int channelFormat);
GLenum GLObjectLabelIdentifier(const GLTranslationTables* tables, int objectKind);
GLenum GLCapabilityName(int capability);
GLenum GLTopology(GfxPrimitiveType topology);
GLenum GLCompareFunction(int function);
GLenum GLStencilOperation(int operation);
GLenum GLShaderType(int stage);
const char* GLShaderStageName(int stage);
int GLShaderStageOfType(GLenum type);
