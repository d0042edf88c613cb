// Textures from downloads: the two OrbelEngine.WWW calls that decode downloaded bytes into a Texture2D. They live
// with the texture family because the download area sits below the textures.
#include "Runtime/Textures/Scripting/TextureScriptBindingSupport.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Network/Scripting/WWWScriptBindings.h"
#include "Runtime/Network/WWW.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/Scripting/TextureScriptBindings.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
constexpr const char kCachedDataError[] = "WWWCached data can only be accessed using the assetBundle property!";

// Scripts may only read what the download's security policy lets them read; the same goes for the screen,
// whose pixels could show the texture.
void ApplyDownloadPolicy(WWW& download, Texture2D& texture)
{
    if (download.GetSecurityPolicy() != 1)
        RefuseUnauthorisedDownloadReads(texture);
}

MonoObject* WWW_GetTexture(MonoObject* self, int32_t markNonReadable)
{
    // The download is checked before the texture exists: a raise must leave nothing behind.
    WWW& download = ScriptingDownload(self);
    if (download.GetType() == WWW::kTypeCached) {
        ORBEL_ERROR(kCachedDataError);
        return nullptr;
    }
    Texture2D& texture = ProduceScriptTexture2D();
    texture.AwakeAfterLoad(kAwakeCreatedByCode);
    const bool nonReadable = ScriptingBoolArg(markNonReadable);
    if (!download.HasDownloadedOK()) {
        // A failed or unfinished download gives the placeholder.
        LoadImageIntoTexture(texture, nullptr, 0, kImageCompressionNone, nonReadable);
    } else {
        const uint32_t size = download.GetSize();
        LoadImageIntoTexture(texture, download.GetData(), size, kImageCompressionNone, nonReadable);
        ApplyDownloadPolicy(download, texture);
    }
    return ScriptingWrapperFor(&texture);
}

void WWW_LoadImageIntoTexture(MonoObject* self, MonoObject* target)
{
    WWW& download = ScriptingDownload(self);
    if (download.GetType() == WWW::kTypeCached) {
        ORBEL_ERROR(kCachedDataError);
        return;
    }
    if (!download.HasDownloadedOK())
        return;
    Texture2D& texture = ScriptingThis<Texture2D>(target);
    const uint32_t size = download.GetSize();
    LoadImageIntoTexture(texture, download.GetData(), size, ScriptImageCompression(texture.GetTextureFormat()), false);
    ApplyDownloadPolicy(download, texture);
}

const char* const kDownloadTextureCallNames[] = {
    "OrbelEngine.WWW::GetTexture",
    "OrbelEngine.WWW::LoadImageIntoTexture",
    nullptr,
};
const void* const kDownloadTextureCallFunctions[] = {
    InternalCallEntry(&WWW_GetTexture),
    InternalCallEntry(&WWW_LoadImageIntoTexture),
};
static_assert(sizeof(kDownloadTextureCallNames) / sizeof(kDownloadTextureCallNames[0]) ==
              sizeof(kDownloadTextureCallFunctions) / sizeof(kDownloadTextureCallFunctions[0]) + 1);
} // namespace

void RegisterDownloadTextureBindings()
{
    RegisterInternalCallFamily(kDownloadTextureCallNames, kDownloadTextureCallFunctions);
}
