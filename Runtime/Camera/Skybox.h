#pragma once

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class Material;
struct ShaderPassContext;

// A camera's own sky (class ID 45): while enabled on the camera's game object and given a material, the camera
// draws that material as its sky box instead of the render settings' one.
class Skybox : public Behaviour
{
public:
    static constexpr int kClassID = 45;

    Skybox(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    Material* GetMaterial() const;
    void SetMaterial(Material* material);

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    PPtr<Material> m_CustomSkybox;
};

void RegisterSkyboxClassCallbacks();

// The material a camera's sky box draws: its enabled Skybox component's, else the render settings'; null when
// neither has one.
Material* GetCameraSkyboxMaterial(const Camera& camera);

// Sky boxes are a cube around the eye of the current view with every point put on the far plane, so that the sky
// shows only where nothing nearer was drawn. A material of six passes is a six-sided sky box, one face per pass:
// 0 +Z, 1 -Z, 2 +X, 3 -X, 4 +Y, 5 -Y, each with texture coordinates 0..1 as seen from inside; any other material
// draws the whole cube with each of its passes, the direction from the eye as texture coordinate. The device's
// matrices are kept.
void DrawSkybox(Material& material, ShaderPassContext& context);
// One pass of the material: its face of a six-sided sky box, else the whole cube. A pass outside the material
// draws nothing.
void DrawSkyboxPass(Material& material, int pass, ShaderPassContext& context);
