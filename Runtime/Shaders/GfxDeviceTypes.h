#pragma once

// Device-level numbers that shader text names and render state stores. The graphics device area owns these;
// they live here until it takes them over.

// Renderer kinds of the graphics device (which sub-programs a shader keeps depends on it).
enum GfxRendererKind
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
};

enum CompareFunction
{
    kFuncDisabled = 0,
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8,
};

enum CullMode
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

enum BlendFactor
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcAlpha = 10,
};

enum StencilOperation
{
    kStencilOpKeep = 0,
};

// Mesh source channels, and the vertex input targets programs read them through.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
};

enum VertexComponent
{
    kVertexCompNone = -1,
    kVertexCompVertex = 0,
    kVertexCompColor = 1,
    kVertexCompNormal = 2,
    kVertexCompTexCoord = 3,
    kVertexCompTexCoord7 = 11,
    kVertexCompAttrib0 = 12,
    kVertexCompAttrib15 = 27,
    kVertexCompCount = 28,
};

// The mesh channel a shader names ("VERTEX", "NORMAL", "COLOR", "TEXCOORD" to "TEXCOORD3", "TANGENT", any
// case), or kShaderChannelNone.
int GetShaderChannelFromName(const char* name);
