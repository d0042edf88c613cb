#include "Tools/DataWriter/ObjectModelScope.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Culling/OcclusionBridge.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightProbes.h"
#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/Flares/FlareManager.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Projector.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"
#include "Runtime/SerializedFile/PreloadData.h"
#include "Runtime/ShaderVariants/ShaderVariantCollection.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

namespace {
OcclusionBridge g_WriterOcclusionBridge;
} // namespace

ObjectModelScope::ObjectModelScope()
{
    CommonStringTable::Create();
    // Materials store property names, which read back only through the name table.
    m_OwnsPropertyNames = !HasPropertyNameTable();
    InitializeFastPropertyNames();
    InitializeObjectRegistry();
    EventManager::StaticInitialize();
    ManagerContext::Get().ClearAtStart();
    RegisterAllClassCallbacks();
    RegisterPlayerClassCallbacks();
    RegisterSerializedFileClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterMonoClassCallbacks();
    // Shaders are written as text and never parsed here (there is no device), so materials store exactly
    // the saved values they are given.
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterShaderVariantCollectionClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
    RegisterLightClassCallbacks();
    RegisterReflectionProbeClassCallbacks();
    RegisterLightProbesClassCallbacks();
    RegisterProjectorClassCallbacks();
    RegisterLODGroupClassCallbacks();
    RegisterRenderSettingsClassCallbacks();
    RegisterLightmapSettingsClassCallbacks();
    RegisterRendererClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterSkinnedMeshRendererClassCallbacks();
    RegisterSpriteRendererClassCallbacks();
    RegisterBillboardClassCallbacks();
    RegisterFlareClassCallbacks();
    RegisterGUIElementClassCallbacks();
    RegisterNetworkClassCallbacks();
    RegisterAssetBundleClassCallbacks();
    // The modules' classes come as the player's do, through the module registry.
    RegisterModuleClassCallbacks();
    RegisterAllClasses();
    ManagerContext::InitializeClassIDsEntry();
    // Scene settings load and write their occlusion data through the bridge, which no module start made here.
    if (!GetOcclusionModuleInterface()) {
        SetOcclusionModuleInterface(&g_WriterOcclusionBridge);
        m_PublishedOcclusionBridge = true;
    }
}

ObjectModelScope::~ObjectModelScope()
{
    ManagerContext::Get().ClearAtStart();
    CleanupAllClasses();
    EventManager::StaticCleanup();
    CleanupObjectRegistry();
    if (m_PublishedOcclusionBridge)
        SetOcclusionModuleInterface(nullptr);
    if (m_OwnsPropertyNames)
        CleanupFastPropertyNames();
    CommonStringTable::Destroy();
}
