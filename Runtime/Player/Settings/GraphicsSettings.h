#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Settings/StoredReferences.h"

#include <cstdint>

class Material;

// The built-in shader types: the record a type number selects (any number but 1 and 2 selects the first).
enum BuiltinShaderType
{
    kBuiltinShaderDeferredShading = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferredLighting = 2,
    kBuiltinShaderTypeCount = 3,
};

// One built-in shader record: a mode (0 disabled) and the shader the mode uses.
struct BuiltinShaderSettings
{
    int32_t m_Mode = 0;
    StoredShaderReference m_Shader;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }

    // The slot's material for the record's shader (made once, hide flags 61, re-made when the shader changed);
    // null, with "This custom render path shader needs to have at least %i passes." when the shader does not
    // resolve or its active sub-shader has fewer passes. Lives with the render loops, which own the shader classes.
    Material* CreateMaterial(PPtr<Material>& slot, int minimumPassCount) const;
};

// Shader-wide switches.
struct GraphicsShaderSettings
{
    bool useScreenSpaceShadows = false;

    static const char* GetTypeString() { return "ShaderSettings"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(useScreenSpaceShadows, "useScreenSpaceShadows");
        transfer.Align();
    }
};

// Told of the shader settings whenever the graphics settings load or change (the shadow code listens).
using GraphicsShaderSettingsSink = void (*)(const GraphicsShaderSettings& settings);
void SetGraphicsShaderSettingsSink(GraphicsShaderSettingsSink sink);

// The graphics settings (class ID 30, manager slot 6): the built-in shaders of the deferred paths and the shader
// settings.
class GraphicsSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 30;
    static constexpr int kLayoutVersion = 1;

    GraphicsSettings(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        GlobalGameManager::Transfer(transfer);
        transfer.SetVersion(kLayoutVersion);
        transfer.Transfer(m_Deferred, "m_Deferred");
        transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
        transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
        transfer.Transfer(m_ShaderSettings, "m_ShaderSettings");
    }

    // Type 1 the reflections record, 2 the legacy one, any other number the deferred shading record.
    BuiltinShaderSettings& GetBuiltinShaderSetting(int type);
    const BuiltinShaderSettings& GetBuiltinShaderSetting(int type) const;

    const GraphicsShaderSettings& GetShaderSettings() const { return m_ShaderSettings; }
    void SetUseScreenSpaceShadows(bool use);

    static void RegisterClass();

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    GraphicsShaderSettings m_ShaderSettings;
};

// The loaded graphics settings, or null.
GraphicsSettings* GetGraphicsSettings();
