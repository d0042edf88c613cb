#include "Runtime/Camera/CameraConstants.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"

namespace {
int ActivePassCount(const Shader& shader)
{
    const ParsedShader* parsed = shader.GetParsedShader();
    if (!parsed)
        return 0;
    const int active = parsed->GetActiveSubShaderIndex();
    if (active < 0 || active >= parsed->GetSubShaderCount())
        return 0;
    return parsed->GetSubShader(active).GetPassCount();
}
} // namespace

Material* BuiltinShaderSettings::CreateMaterial(PPtr<Material>& slot, int minimumPassCount) const
{
    Shader* shader = PPtr<Shader>(m_Shader.instanceID).Resolve();
    if (!shader || ActivePassCount(*shader) < minimumPassCount) {
        // Once: the render loops ask every frame, and the log would drown in it.
        ReportMessageOnce(
            FormatString("This custom render path shader needs to have at least %i passes.", minimumPassCount),
            kReportError, shader ? shader->GetInstanceID() : 0);
        return nullptr;
    }
    Material* material = slot.Resolve();
    if (material && material->GetShaderInstanceID() == shader->GetInstanceID())
        return material;
    if (material)
        material->SetShader(shader->GetInstanceID());
    else
        material = Material::CreateMaterial(shader->GetInstanceID(), kBuiltinMaterialHideFlags);
    slot = material;
    return material;
}
