#include "Runtime/AssetBundles/BundleFileNaming.h"

#include "Runtime/Archives/ArchiveFormat.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Network/WWW.h"

bool IsSerializedFileName(const char* name)
{
    // The older archive formats flag their serialized files by the same rule.
    return LegacyArchiveNodeFlags(EngineString(name ? name : "")) == kArchiveNodeSerializedFile;
}

EngineString GetAssetBundleArchiveFolder(const EngineString& firstFileName)
{
    if (StartsWith(firstFileName, "CustomAssetBundle") || StartsWith(firstFileName, "CAB"))
        return firstFileName + "/";
    if (!StartsWith(firstFileName, "BuildPlayer"))
        return EngineString();
    const size_t slash = firstFileName.rfind('/');
    EngineString last = firstFileName.substr(slash == EngineString::npos ? 0 : slash + 1);
    const size_t dot = last.rfind('.');
    if (dot != EngineString::npos)
        last.resize(dot);
    return last + "/";
}

EngineString GetAssetBundleArchivePath(const EngineString& firstFileName)
{
    return EngineString("archive:/") + GetAssetBundleArchiveFolder(firstFileName);
}

AssetBundle* GetAssetBundleFromDownload(WWW& download)
{
    if (!download.HasDownloadedOK())
        return nullptr;
    download.BlockUntilDone();
    // Bundles from downloads (cached or streamed) come from their own load operations, which no download
    // carries yet: there is no bundle to hand out.
    return nullptr;
}
