#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

class AssetBundle;
class WWW;

// A file inside a bundle archive is a serialized file when its extension is empty, "assets" or "sharedAssets".
bool IsSerializedFileName(const char* name);
// The folder under which a bundle's files are addressed, from its first file's name: "CAB..." and
// "CustomAssetBundle..." keep the name, "BuildPlayer..." its last component without extension; with "/" after.
// Any other name gives "" (its files sit directly under "archive:/").
EngineString GetAssetBundleArchiveFolder(const EngineString& firstFileName);
// "archive:/" followed by the folder.
EngineString GetAssetBundleArchivePath(const EngineString& firstFileName);
// The bundle a finished download made, or null (failed download, or no bundle was created from it).
AssetBundle* GetAssetBundleFromDownload(WWW& download);
