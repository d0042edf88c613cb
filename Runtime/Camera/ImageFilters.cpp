#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/Camera/Blitter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <algorithm>

namespace {
constexpr int kDefaultFormat = 7;
constexpr int kDefaultHDRFormat = 9;
constexpr int kDepthWithStencil = 2;
constexpr const char* kTemporaryName = "ImageEffects Temp";

ImageFilterChainTarget g_ChainTarget;

bool HasImageFilterSupport()
{
    const GpuCaps& caps = GetGpuCaps();
    return caps.hasRenderToTexture && caps.npotRT > 0;
}

// The index of the owner among its game object's components; -1 when it has none.
int ComponentIndexOf(const Component* owner)
{
    const GameObject* gameObject = owner ? owner->GetGameObjectPtr() : nullptr;
    if (!gameObject)
        return -1;
    for (size_t index = 0; index < gameObject->GetComponentCount(); ++index)
        if (gameObject->GetComponentPtrAtIndex(index) == owner)
            return static_cast<int>(index);
    return -1;
}

void InsertOrdered(std::vector<ImageFilterEntry>& list, const ImageFilterEntry& entry)
{
    const int index = ComponentIndexOf(entry.owner);
    // After the last entry whose index is not greater: equal indices keep the order they came in.
    auto position = list.end();
    while (position != list.begin() && ComponentIndexOf(std::prev(position)->owner) > index)
        --position;
    list.insert(position, entry);
}

void DiscardForCallback(RenderTexture* destination, const RenderTexture* firstSource)
{
    GfxDevice* device = GetGfxDevice();
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
    if (!device || !GetBlitTargetSurfaces(destination, color, depth))
        return;
    if (color && !color->backBuffer)
        device->DiscardContents(color);
    if (!depth || depth->backBuffer)
        return;
    // The camera's own depth stays for the filters that read it.
    if (firstSource && depth == firstSource->GetDepthSurface())
        device->ClearSurfaceMark(depth);
    else
        device->DiscardContents(depth);
}
} // namespace

ImageFilterChainTarget& GetImageFilterChainTarget()
{
    return g_ChainTarget;
}

bool CheckImageFilterSupport()
{
    if (HasImageFilterSupport())
        return true;
    static bool reported = false;
    if (!reported) {
        reported = true;
        ORBEL_ERROR("can't use image filters (npot-RT are not supported or RT are disabled completely)");
    }
    return false;
}

ImageFilters::~ImageFilters()
{
    ReleaseTemporaries();
}

void ImageFilters::AddImageFilter(const ImageFilterEntry& entry)
{
    InsertOrdered(entry.afterOpaque ? m_AfterOpaque : m_Final, entry);
}

void ImageFilters::RemoveImageFilter(Component* owner, ImageFilterCallback callback)
{
    const auto matches = [owner, callback](const ImageFilterEntry& entry) {
        return entry.owner == owner && entry.callback == callback;
    };
    std::erase_if(m_AfterOpaque, matches);
    std::erase_if(m_Final, matches);
}

RenderTexture* ImageFilters::MakeTemporary(int depthBuffer, bool hdr) const
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (!pool)
        return nullptr;
    const Rectf pixels = m_Camera.GetPixelRect();
    const int antiAliasing = std::max(1, m_Camera.GetAntiAliasing());
    RenderTexture* texture = pool->Get(static_cast<int>(pixels.width), static_cast<int>(pixels.height), depthBuffer,
                                       hdr ? kDefaultHDRFormat : kDefaultFormat, 0, 0,
                                       depthBuffer != 0 ? antiAliasing : 1);
    if (!texture)
        return nullptr;
    texture->SetVerticalTexelSign(true);
    texture->SetName(kTemporaryName);
    return texture;
}

void ImageFilters::ReleaseTemporary(RenderTexture*& texture)
{
    if (!texture)
        return;
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->Release(texture);
    if (m_TemporaryA == texture)
        m_TemporaryA = nullptr;
    if (m_TemporaryB == texture)
        m_TemporaryB = nullptr;
    if (m_LastTarget == texture)
        m_LastTarget = nullptr;
    texture = nullptr;
}

void ImageFilters::ReleaseTemporaries()
{
    ReleaseTemporary(m_TemporaryA);
    ReleaseTemporary(m_TemporaryB);
}

RenderTexture* ImageFilters::ReplaceTemporaryWithLDR(RenderTexture* texture)
{
    RenderTexture* replacement = MakeTemporary(0, false);
    if (texture == m_TemporaryA)
        m_TemporaryA = replacement;
    else if (texture == m_TemporaryB)
        m_TemporaryB = replacement;
    else
        return replacement;
    RenderTexture* old = texture;
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->Release(old);
    return replacement;
}

void ImageFilters::Prepare(bool force, bool hdr, int antiAliasing)
{
    (void)antiAliasing;
    if (IsEmpty() && !force)
        return;
    if (!CheckImageFilterSupport())
        return;
    ReleaseTemporaries();
    m_TemporaryA = MakeTemporary(kDepthWithStencil, hdr);
    const bool anyToLDR = std::any_of(m_AfterOpaque.begin(), m_AfterOpaque.end(),
                                      [](const ImageFilterEntry& entry) { return entry.transformsToLDR; });
    m_TemporaryB = MakeTemporary(0, hdr && !anyToLDR);
}

RenderTexture* ImageFilters::GetTargetTexture(bool intermediate, bool grab) const
{
    if (m_AfterOpaque.empty() || (m_Final.empty() && !intermediate) || (grab && !intermediate))
        return m_TemporaryA;
    return m_TemporaryB;
}

void ImageFilters::DoRender(RenderTexture* destination, bool intermediate, bool afterOpaque, bool grab, bool hdr)
{
    if (!HasImageFilterSupport())
        return;
    m_LastTarget = RenderTexture::GetActive();
    RenderTexture* firstSource = m_TemporaryA;
    RenderTexture* stageDestination = destination;
    if (afterOpaque) {
        if ((!m_Final.empty() && !grab) || intermediate)
            stageDestination = m_TemporaryB;
    } else if (!m_AfterOpaque.empty() && !(m_Final.empty() && !intermediate) && (!grab || intermediate)) {
        firstSource = m_TemporaryB;
    }

    // Filters never get a missing image to read (the temporaries could not be made).
    const std::vector<ImageFilterEntry>& stage = afterOpaque ? m_AfterOpaque : m_Final;
    if (!firstSource && (!stage.empty() || grab))
        return;

    const ImageFilterChainTarget savedChain = g_ChainTarget;
    g_ChainTarget = ImageFilterChainTarget{stageDestination, firstSource, false};

    // Callbacks may add or remove filters.
    const std::vector<ImageFilterEntry> filters = stage;
    std::vector<RenderTexture*> fresh;
    RenderTexture* source = firstSource;
    RenderTexture* spare = nullptr;
    bool hdrOn = hdr;
    for (size_t index = 0; index < filters.size(); ++index) {
        const ImageFilterEntry& filter = filters[index];
        const bool toLDR = filter.transformsToLDR && hdrOn;
        if (toLDR)
            hdrOn = false;
        RenderTexture* target = stageDestination;
        if (index + 1 < filters.size()) {
            if (toLDR && spare) {
                RenderTexture* replacement = ReplaceTemporaryWithLDR(spare);
                if (replacement != m_TemporaryA && replacement != m_TemporaryB) {
                    std::erase(fresh, spare);
                    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
                        pool->Release(spare);
                    fresh.push_back(replacement);
                }
                spare = replacement;
            }
            if (!spare) {
                spare = MakeTemporary(0, hdrOn);
                fresh.push_back(spare);
            }
            target = spare;
        }
        DiscardForCallback(target, firstSource);
        g_ChainTarget.insideCallback = true;
        if (filter.callback)
            filter.callback(filter.owner, source, target);
        g_ChainTarget.insideCallback = false;
        if (toLDR && source) {
            std::erase(fresh, source);
            ReleaseTemporary(source);
        }
        if (source)
            source->SetVerticalTexelSign(false);
        spare = source;
        source = target;
    }

    bool grabBlit = false;
    if (!afterOpaque && filters.empty() && grab) {
        Blitter::Blit(source, stageDestination);
        grabBlit = true;
    }

    GfxDevice* device = GetGfxDevice();
    RenderSurface* firstDepth = firstSource ? firstSource->GetDepthSurface() : nullptr;
    if (device && g_ChainTarget.destination && firstDepth) {
        RenderSurface* activeDepth = device->GetActiveRenderDepthSurface();
        RenderSurface* activeColor = device->GetActiveRenderColorSurface(0);
        if (activeDepth && activeColor && activeDepth != firstDepth && activeDepth->width == firstDepth->width &&
            activeDepth->height == firstDepth->height && activeDepth->samples == firstDepth->samples)
            RenderTexture::SetActiveSurfaces(1, &activeColor, firstDepth, 0, -1, 0);
    }

    if (!filters.empty() || grabBlit)
        m_LastTarget = stageDestination;
    for (RenderTexture* texture : fresh)
        if (texture != m_TemporaryA && texture != m_TemporaryB)
            ReleaseTemporary(texture);
    if (!afterOpaque)
        ReleaseTemporaries();
    g_ChainTarget = savedChain;
}
