#pragma once

#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"

// The classes the text components draw and rebuild with: textures, shaders, materials, meshes, cameras, the GUI
// elements and layer, mesh renderers and the text module's own (tests, fuzz programs and benchmarks).
inline void RegisterTextComponentClassCallbacks()
{
    RegisterTextureClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterCameraClassCallbacks();
    RegisterGUIElementClassCallbacks();
    RegisterRendererClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterTextClasses();
}
