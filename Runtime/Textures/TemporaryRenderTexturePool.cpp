#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cstdlib>

namespace {
TemporaryRenderTexturePool* g_TemporaryPool = nullptr;

bool IsSquarePowerOfTwo(int width, int height)
{
    return width == height && width > 0 && (width & (width - 1)) == 0;
}

// A size of 0 or less: the camera's size divided by its absolute value (0 counts as -1).
int FromCameraSize(int requested, int cameraSize)
{
    return requested > 0 ? requested : cameraSize / std::max(1, std::abs(requested));
}
} // namespace

TemporaryRenderTexturePool::~TemporaryRenderTexturePool()
{
    ReleaseAll();
}

RenderTexture* TemporaryRenderTexturePool::Get(int width, int height, int depthFormat, int colorFormat, int options,
                                               int readWrite, int antiAliasing)
{
    if (width <= 0 || height <= 0) {
        int cameraWidth = 0;
        int cameraHeight = 0;
        const CameraRenderListAccess& cameras = GetCameraRenderListAccess();
        if (!cameras.getCurrentCameraPixelSize || !cameras.getCurrentCameraPixelSize(cameraWidth, cameraHeight))
            return nullptr;
        width = FromCameraSize(width, cameraWidth);
        height = FromCameraSize(height, cameraHeight);
    }
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;
    if ((options & kTempTextureCube) && !IsSquarePowerOfTwo(width, height))
        return nullptr;

    const Description description{width, height, depthFormat, colorFormat, options, readWrite, antiAliasing};
    for (Entry& entry : m_Entries) {
        if (entry.lent || !(entry.description == description))
            continue;
        if (RenderTexture* texture = PPtr<RenderTexture>(entry.instanceID).Resolve()) {
            entry.lent = true;
            entry.lastUsedFrame = m_Frame;
            return texture;
        }
    }
    RenderTexture* texture = Make(description);
    if (texture)
        m_Entries.push_back(Entry{description, texture->GetInstanceID(), m_Frame, true});
    return texture;
}

RenderTexture* TemporaryRenderTexturePool::Make(const Description& description)
{
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!texture)
        return nullptr;
    texture->SetWidth(description.width);
    texture->SetHeight(description.height);
    texture->SetDepthFormat(description.depthFormat);
    texture->SetColorFormat(description.colorFormat);
    texture->SetAntiAliasing(description.antiAliasing);
    texture->SetDimension((description.options & kTempTextureCube) ? kTexDimCube : kTexDim2D);
    texture->SetScriptCreated((description.options & kTempTextureScriptCreated) != 0);
    // Default read/write follows the active colour space; 1 asks for linear.
    texture->SetSRGBReadWrite(description.readWrite == 0 && GetCachedActiveColorSpace() == kLinearColorSpace);
    texture->SetName(FormatString("TempBuffer %d %ix%i", ++m_MadeCount, description.width, description.height).c_str());
    return texture;
}

void TemporaryRenderTexturePool::Release(RenderTexture* texture)
{
    if (!texture)
        return;
    const int instanceID = texture->GetInstanceID();
    for (Entry& entry : m_Entries) {
        if (entry.instanceID == instanceID && entry.lent) {
            entry.lent = false;
            entry.lastUsedFrame = m_Frame;
            return;
        }
    }
    ORBEL_ERROR("Attempting to release RenderTexture that were not gotten as a temp buffer");
}

void TemporaryRenderTexturePool::DestroyEntry(size_t index)
{
    const int instanceID = m_Entries[index].instanceID;
    m_Entries.erase(m_Entries.begin() + index);
    if (RenderTexture* texture = PPtr<RenderTexture>(instanceID).Resolve())
        DeleteObject(texture);
}

void TemporaryRenderTexturePool::ReleaseUnused(int frames)
{
    for (size_t index = m_Entries.size(); index-- > 0;) {
        const Entry& entry = m_Entries[index];
        if (!entry.lent && m_Frame - entry.lastUsedFrame >= frames)
            DestroyEntry(index);
    }
}

void TemporaryRenderTexturePool::ReleaseAll()
{
    while (!m_Entries.empty())
        DestroyEntry(m_Entries.size() - 1);
}

void TemporaryRenderTexturePool::UpdateFrame()
{
    ++m_Frame;
    ReleaseUnused(kUnusedFramesBeforeRelease);
}

TemporaryRenderTexturePool* GetTemporaryRenderTexturePool()
{
    return g_TemporaryPool;
}

void CreateTemporaryRenderTexturePool()
{
    if (!g_TemporaryPool)
        g_TemporaryPool = NewWithLabel<TemporaryRenderTexturePool>(kMemTexture);
}

void DestroyTemporaryRenderTexturePool()
{
    DeleteWithLabel(g_TemporaryPool, kMemTexture);
    g_TemporaryPool = nullptr;
}
