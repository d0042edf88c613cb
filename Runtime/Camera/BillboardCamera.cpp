#include "Runtime/Camera/BillboardCamera.h"

#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <cmath>

namespace billboard_camera_detail {
Vector3f MatrixRow(const Matrix4x4f& matrix, int row)
{
    return Vector3f(matrix.Get(row, 0), matrix.Get(row, 1), matrix.Get(row, 2));
}

void SetBuiltinCameraVector(const char* name, const Vector4f& value)
{
    GfxDevice* device = GetGfxDevice();
    int index = -1;
    if (device && FindBuiltinVectorParam(name, index) && index >= 0)
        device->GetBuiltinParamValues().SetVectorParam(index, value);
}
} // namespace billboard_camera_detail

namespace Billboard {
CameraVectors ComputeCameraVectors(const Matrix4x4f& worldToCamera)
{
    using namespace billboard_camera_detail;
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f z = MatrixRow(worldToCamera, 2);
    Vector3f t = Cross(z, up);
    if (SqrMagnitude(t) <= 1e-6f)
        t = MatrixRow(worldToCamera, 0);
    else
        t = Normalize(t);
    CameraVectors vectors;
    vectors.tangent = t;
    vectors.normal = NormalizeSafe(Cross(up, t));
    float angle = std::atan2(-t.x, t.z);
    if (angle < 0.0f)
        angle += kTwoPi;
    vectors.angle = angle;
    return vectors;
}

int FaceCameraPositionKeyword()
{
    static const int keyword = ShaderKeywordMap::GetOrCreate("BILLBOARD_FACE_CAMERA_POS");
    return keyword;
}

void SetCameraGlobals(KeywordMask& keywords, bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                      const Vector3f& cameraPosition)
{
    using namespace billboard_camera_detail;
    keywords.set(static_cast<size_t>(FaceCameraPositionKeyword()), faceCameraPosition);
    const CameraVectors vectors = ComputeCameraVectors(worldToCamera);
    SetBuiltinCameraVector("orbel_BillboardTangent",
                           Vector4f(vectors.tangent.x, vectors.tangent.y, vectors.tangent.z, 0.0f));
    SetBuiltinCameraVector("orbel_BillboardNormal",
                           Vector4f(vectors.normal.x, vectors.normal.y, vectors.normal.z, 0.0f));
    SetBuiltinCameraVector("orbel_BillboardCameraParams",
                           Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, vectors.angle));
}
} // namespace Billboard
