#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <cstdint>

// Engine-provided shader values: the device keeps them in one block by index; the names below map between the
// texts shaders use and those indices.

// Matrices the back-end computes at every draw.
enum BuiltinPerDrawMatrix
{
    kShaderInstanceMatMVP = 0,
    kShaderInstanceMatMV = 1,
    kShaderInstanceMatM = 2,
    kShaderInstanceMatInvM = 3,
    kShaderInstanceMatTransMV = 4,
    kShaderInstanceMatInvTransMV = 5,
    kShaderInstanceMatCount = 6,
};

// Indices of the vectors the device layer itself writes; the others are set by their owners.
enum BuiltinShaderVector
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecProjectionParams = 38,
    kShaderVecScreenParams = 39,
    kShaderVecLODFade = 60,
    kShaderVecCount = 118,
};

enum BuiltinShaderMatrix
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
    kShaderMatCameraToWorld = 4,
    kShaderMatWorldToShadow = 5,
    kShaderMatProjector = 10,
    kShaderMatProjectorDistance = 11,
    kShaderMatProjectorClip = 12,
    kShaderMatGUIClipTexture = 13,
    kShaderMatCameraProjection = 15,
    kShaderMatCameraInvProjection = 16,
    kShaderMatCount = 17,
};

constexpr int kShaderTexCount = 24;

// Property IDs of built-in names carry their kind in the top two bits; ordinary names stay below the first.
constexpr uint32_t kBuiltinVectorParamFlag = 0x40000000u;
constexpr uint32_t kBuiltinMatrixParamFlag = 0x80000000u;
constexpr uint32_t kBuiltinTextureParamFlag = 0xC0000000u;
constexpr uint32_t kBuiltinParamKindMask = 0xC0000000u;

// Texture dimension codes used by texture parameters and surfaces.
enum TextureDimension
{
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
};

// One built-in texture value: the texture, the default texture that stands in while it is 0, the dimension
// and a word kept for the property code.
struct BuiltinTextureParam
{
    int textureID = 0;
    int defaultTextureIndex = 0;
    int dimension = kTexDimAny;
    int propertyCode = -1;
};

// One contiguous block, so that a device copies another's values in one move.
class BuiltinShaderParamValues
{
public:
    BuiltinShaderParamValues();

    const Vector4f& GetVectorParam(int index) const { return m_Vectors[index]; }
    Vector4f& GetWritableVectorParam(int index) { return m_Vectors[index]; }
    void SetVectorParam(int index, const Vector4f& value) { m_Vectors[index] = value; }

    const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
    Matrix4x4f& GetWritableMatrixParam(int index) { return m_Matrices[index]; }
    void SetMatrixParam(int index, const Matrix4x4f& value) { m_Matrices[index] = value; }

    const BuiltinTextureParam& GetTextureParam(int index) const { return m_Textures[index]; }
    BuiltinTextureParam& GetWritableTextureParam(int index) { return m_Textures[index]; }

private:
    Vector4f m_Vectors[kShaderVecCount];
    Matrix4x4f m_Matrices[kShaderMatCount];
    BuiltinTextureParam m_Textures[kShaderTexCount];
};

// Where a bound program wants each per-draw matrix: byte offset (-1 when unused), rows, columns and the
// constant buffer's word.
struct BuiltinMatrixParam
{
    int offset = -1;
    int16_t rows = 0;
    int16_t columns = 0;
    int constantBuffer = 0;
};

// Program stages of a pass: 0 (not used by shader text), 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
constexpr int kShaderStageCount = 6;

struct BuiltinMatrixParams
{
    BuiltinMatrixParam params[kShaderInstanceMatCount];
};

// The name index is built on first use and freed at shader shutdown; the lookups build it when needed.
void InitBuiltinParamNames();
void CleanupBuiltinParamNames();

bool FindPerDrawMatrixParam(const char* name, int& index);
bool FindBuiltinVectorParam(const char* name, int& index);
bool FindBuiltinMatrixParam(const char* name, int& index);
bool FindBuiltinTextureParam(const char* name, int& index);

// The table entry of an index, or null outside the table.
const char* GetPerDrawMatrixParamName(int index);
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTextureParamName(int index);

// Mesh channels, in the order of their vertex input semantic names.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

// Vertex input targets a program reads mesh channels through.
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

constexpr int kVertexInputCount = kVertexCompCount;

// Which mesh channel feeds which vertex input of a GPU program.
struct ShaderChannelMap
{
    uint32_t targetMap = 0;
    uint32_t sourceMap = 0;
    int8_t channels[kVertexInputCount];

    ShaderChannelMap();
    // Marks channel c as used; with an input t other than -1 also feeds input t from it. Channels and inputs
    // come from compiled shader data: a channel outside 0..7 or an input outside 0..27 changes nothing.
    void Bind(int channel, int target);
};
static_assert(sizeof(ShaderChannelMap) == 36, "the channel map is two masks and one byte per input");

// Exact, case-sensitive match of a semantic name of the given length; -1 for anything else.
int GetShaderChannelFromName(const char* name, int length);
