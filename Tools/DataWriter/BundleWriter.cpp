#include "Tools/DataWriter/BundleWriter.h"

#include "Runtime/Archives/ArchiveFormat.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/BundleFileNaming.h"
#include "Runtime/Foundation/Hash/MD5.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/DataWriter/ArchivePacker.h"
#include "Tools/DataWriter/ClipDescription.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"
#include "Tools/DataWriter/JsonDocument.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {
using Reference = std::pair<int32_t, int64_t>; // file ID, path ID
using JsonValue = rapidjson::Value;
using Allocator = rapidjson::Document::AllocatorType;


// A preload range stored as it is given (bad-data fixtures), not the asset's own.
struct GivenRange
{
    bool given = false;
    int32_t index = 0;
    int32_t size = 0;
};

struct ContainerItem
{
    std::string path;
    int64_t pathID;
    GivenRange range;
};

std::string ToText(const JsonValue& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool AsReference(const JsonValue& value, Reference& reference)
{
    if (!value.IsObject() || !value.HasMember("m_FileID") || !value.HasMember("m_PathID") ||
        !value["m_FileID"].IsInt() || !value["m_PathID"].IsInt64())
        return false;
    reference = {value["m_FileID"].GetInt(), value["m_PathID"].GetInt64()};
    return true;
}

// The objects of the file by path ID.
bool IndexObjects(const JsonValue& objects, std::map<int64_t, const JsonValue*>& byPathID, std::string& error)
{
    for (const JsonValue& object : objects.GetArray()) {
        if (!object.IsObject() || !object.HasMember("pathID") || !object["pathID"].IsInt64()) {
            error = "every object needs a \"pathID\"";
            return false;
        }
        const int64_t pathID = object["pathID"].GetInt64();
        if (pathID == 1) {
            error = "path ID 1 is the bundle's AssetBundle object";
            return false;
        }
        byPathID[pathID] = &object;
    }
    return true;
}

// The asset and everything it references, transitively within the file, in the order met (breadth first; each
// object's fields in document order).
std::vector<Reference> PreloadSetOf(int64_t pathID, const std::map<int64_t, const JsonValue*>& objects)
{
    std::vector<Reference> found{{0, pathID}};
    std::set<Reference> seen{{0, pathID}};
    std::deque<int64_t> objectQueue{pathID};
    while (!objectQueue.empty()) {
        const auto object = objects.find(objectQueue.front());
        objectQueue.pop_front();
        if (object == objects.end() || !object->second->HasMember("fields"))
            continue;
        std::vector<const JsonValue*> pending{&(*object->second)["fields"]};
        while (!pending.empty()) {
            const JsonValue* value = pending.back();
            pending.pop_back();
            Reference reference;
            if (AsReference(*value, reference)) {
                if (reference.second != 0 && seen.insert(reference).second) {
                    found.push_back(reference);
                    if (reference.first == 0)
                        objectQueue.push_back(reference.second);
                }
            } else if (value->IsObject()) {
                for (auto member = value->MemberEnd(); member != value->MemberBegin();)
                    pending.push_back(&(--member)->value);
            } else if (value->IsArray()) {
                for (auto element = value->End(); element != value->Begin();)
                    pending.push_back(--element);
            }
        }
    }
    return found;
}

JsonValue ReferenceJson(const Reference& reference, Allocator& allocator)
{
    JsonValue value(rapidjson::kObjectType);
    value.AddMember("m_FileID", reference.first, allocator);
    value.AddMember("m_PathID", static_cast<int64_t>(reference.second), allocator);
    return value;
}

JsonValue AssetInfoJson(int32_t index, int32_t size, const Reference& asset, Allocator& allocator)
{
    JsonValue value(rapidjson::kObjectType);
    value.AddMember("preloadIndex", index, allocator);
    value.AddMember("preloadSize", size, allocator);
    value.AddMember("asset", ReferenceJson(asset, allocator), allocator);
    return value;
}

// "preloadRange": [index, size] of the holder, when given.
bool ReadGivenRange(const JsonValue& holder, const char* what, GivenRange& range, std::string& error)
{
    if (!holder.HasMember("preloadRange"))
        return true;
    const JsonValue& value = holder["preloadRange"];
    if (!value.IsArray() || value.Size() != 2 || !value[0].IsInt() || !value[1].IsInt()) {
        error = std::string(what) + " \"preloadRange\" is [index, size]";
        return false;
    }
    range = {true, value[0].GetInt(), value[1].GetInt()};
    return true;
}

// Container paths are asked for lower-cased with "/" separators: a stored path must be so to be found.
bool CheckContainerPath(const std::string& path, std::string& error)
{
    if (std::none_of(path.begin(), path.end(), [](unsigned char c) { return std::isupper(c) || c == '\\'; }))
        return true;
    error = "container path \"" + path + "\" must be lower case with \"/\" separators";
    return false;
}

bool ReadContainer(const JsonValue& root, const std::map<int64_t, const JsonValue*>& objects,
                   std::vector<ContainerItem>& items, std::string& error)
{
    if (!root.HasMember("container"))
        return true;
    if (!root["container"].IsArray()) {
        error = "\"container\" must be an array";
        return false;
    }
    for (const JsonValue& entry : root["container"].GetArray()) {
        if (!entry.IsObject() || !entry.HasMember("path") || !entry["path"].IsString() || !entry.HasMember("pathID") ||
            !entry["pathID"].IsInt64()) {
            error = "a container entry is { \"path\": text, \"pathID\": number }";
            return false;
        }
        if (!CheckDescriptionMembers(entry, kBundleContainerDescriptionKeys, "a container entry: ", error))
            return false;
        const std::string path = entry["path"].GetString();
        if (!CheckContainerPath(path, error))
            return false;
        if (!objects.count(entry["pathID"].GetInt64())) {
            error = "container path \"" + path + "\" names a path ID the file lacks";
            return false;
        }
        ContainerItem item{path, entry["pathID"].GetInt64(), {}};
        if (!ReadGivenRange(entry, "a container entry's", item.range, error))
            return false;
        items.push_back(item);
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ContainerItem& a, const ContainerItem& b) { return a.path < b.path; });
    return true;
}

struct SceneItem
{
    std::string name;
    std::string path;
    const JsonValue* file;
};

// A scene's name is its path's short name: the registry finds the scene's file, "BuildPlayer-" + that name, by it.
bool ReadScenes(const JsonValue& root, std::vector<SceneItem>& scenes, std::string& error)
{
    if (!root.HasMember("scenes"))
        return true;
    if (!root["scenes"].IsArray() || root["scenes"].Empty()) {
        error = "\"scenes\" must be a non-empty array";
        return false;
    }
    std::set<std::string> names;
    for (const JsonValue& scene : root["scenes"].GetArray()) {
        if (!scene.IsObject() || !scene.HasMember("path") || !scene["path"].IsString() || !scene.HasMember("file") ||
            !scene["file"].IsObject() || (scene.HasMember("name") && !scene["name"].IsString())) {
            error = "a scene is { \"path\": text, \"file\": description }, with \"name\" text if given";
            return false;
        }
        if (!CheckDescriptionMembers(scene, kBundleSceneDescriptionKeys, "a scene: ", error))
            return false;
        const std::string path = scene["path"].GetString();
        if (!CheckContainerPath(path, error))
            return false;
        const std::string name = AssetBundleShortName(EngineString(path.c_str())).c_str();
        if (name.empty()) {
            error = "scene path \"" + path + "\" has no file name";
            return false;
        }
        if (scene.HasMember("name") && scene["name"].GetString() != name) {
            error =
                "scene \"" + std::string(scene["name"].GetString()) + "\" is named after its path: \"" + name + "\"";
            return false;
        }
        if (!names.insert(name).second) {
            error = "two scenes are named \"" + name + "\"";
            return false;
        }
        scenes.push_back({name, path, &scene["file"]});
    }
    return true;
}

// The AssetBundle object (path ID 1) of the description.
bool MakeBundleObject(const JsonValue& root, const std::string& name, const std::vector<ContainerItem>& items,
                      const std::vector<SceneItem>& scenes, const std::map<int64_t, const JsonValue*>& objects,
                      JsonValue& bundle, Allocator& allocator, std::string& error)
{
    JsonValue table(rapidjson::kArrayType);
    JsonValue container(rapidjson::kArrayType);
    const auto appendRange = [&](int64_t pathID) {
        const int32_t start = static_cast<int32_t>(table.Size());
        for (const Reference& reference : PreloadSetOf(pathID, objects))
            table.PushBack(ReferenceJson(reference, allocator), allocator);
        return AssetInfoJson(start, static_cast<int32_t>(table.Size()) - start, {0, pathID}, allocator);
    };
    for (const ContainerItem& item : items) {
        JsonValue pair(rapidjson::kObjectType);
        pair.AddMember("first", JsonValue(item.path.c_str(), allocator), allocator);
        pair.AddMember("second",
                       item.range.given ? AssetInfoJson(item.range.index, item.range.size, {0, item.pathID}, allocator)
                                        : appendRange(item.pathID),
                       allocator);
        container.PushBack(pair, allocator);
    }
    for (const SceneItem& scene : scenes) {
        JsonValue pair(rapidjson::kObjectType);
        pair.AddMember("first", JsonValue(scene.path.c_str(), allocator), allocator);
        pair.AddMember("second", AssetInfoJson(0, 0, {0, 0}, allocator), allocator);
        container.PushBack(pair, allocator);
    }
    JsonValue mainAsset = AssetInfoJson(0, 0, {0, 0}, allocator);
    if (root.HasMember("mainAsset") && root["mainAsset"].IsObject()) {
        // The explicit form: any asset (0 for none) with the preload range given.
        const JsonValue& given = root["mainAsset"];
        GivenRange range;
        if (!given.HasMember("pathID") || !given["pathID"].IsInt64() ||
            given.HasMember("preload") == given.HasMember("preloadRange") ||
            (given.HasMember("preload") && !given["preload"].IsArray())) {
            error = "\"mainAsset\" as an object is { \"pathID\": number, \"preload\": [path IDs] } or "
                    "{ \"pathID\": number, \"preloadRange\": [index, size] }";
            return false;
        }
        if (!CheckDescriptionMembers(given, kBundleMainAssetDescriptionKeys, "\"mainAsset\": ", error))
            return false;
        if (!ReadGivenRange(given, "\"mainAsset\"", range, error))
            return false;
        const Reference asset{0, given["pathID"].GetInt64()};
        if (range.given) {
            mainAsset = AssetInfoJson(range.index, range.size, asset, allocator);
        } else {
            const int32_t start = static_cast<int32_t>(table.Size());
            for (const JsonValue& pathID : given["preload"].GetArray()) {
                if (!pathID.IsInt64()) {
                    error = "\"mainAsset\" preload entries are path IDs";
                    return false;
                }
                table.PushBack(ReferenceJson({0, pathID.GetInt64()}, allocator), allocator);
            }
            mainAsset = AssetInfoJson(start, static_cast<int32_t>(table.Size()) - start, asset, allocator);
        }
    } else if (root.HasMember("mainAsset")) {
        if (!root["mainAsset"].IsInt64() || !objects.count(root["mainAsset"].GetInt64())) {
            error = "\"mainAsset\" must name a path ID of the file";
            return false;
        }
        mainAsset = appendRange(root["mainAsset"].GetInt64());
    }
    uint32_t compatibility = 1;
    if (root.HasMember("runtimeCompatibility")) {
        if (!root["runtimeCompatibility"].IsUint()) {
            error = "\"runtimeCompatibility\" must be a number of at least 0";
            return false;
        }
        compatibility = root["runtimeCompatibility"].GetUint();
    }
    JsonValue dependencies(rapidjson::kArrayType);
    if (root.HasMember("dependencies")) {
        if (!root["dependencies"].IsArray()) {
            error = "\"dependencies\" must be an array of names";
            return false;
        }
        for (const JsonValue& dependency : root["dependencies"].GetArray()) {
            if (!dependency.IsString()) {
                error = "\"dependencies\" must be an array of names";
                return false;
            }
            dependencies.PushBack(JsonValue(dependency.GetString(), allocator), allocator);
        }
    }
    bool firstLayout = false;
    if (root.HasMember("layoutVersion")) {
        const JsonValue& version = root["layoutVersion"];
        if (!version.IsInt() || (version.GetInt() != 1 && version.GetInt() != AssetBundle::kLayoutVersion)) {
            error = "\"layoutVersion\" is 1 (the first layout) or 3 (the current one)";
            return false;
        }
        firstLayout = version.GetInt() == 1;
        if (firstLayout && (!scenes.empty() || dependencies.Size() != 0)) {
            error = "the first layout stores neither scenes nor dependencies";
            return false;
        }
    }
    JsonValue fields(rapidjson::kObjectType);
    fields.AddMember("m_Name", JsonValue(name.c_str(), allocator), allocator);
    fields.AddMember("m_PreloadTable", table, allocator);
    fields.AddMember("m_Container", container, allocator);
    fields.AddMember("m_MainAsset", mainAsset, allocator);
    fields.AddMember("m_RuntimeCompatibility", compatibility, allocator);
    fields.AddMember("m_AssetBundleName", JsonValue(name.c_str(), allocator), allocator);
    fields.AddMember("m_Dependencies", dependencies, allocator);
    fields.AddMember("m_IsStreamedSceneAssetBundle", !scenes.empty(), allocator);
    bundle.SetObject();
    bundle.AddMember("pathID", 1, allocator);
    bundle.AddMember("class", "AssetBundle", allocator);
    bundle.AddMember("fields", fields, allocator);
    if (firstLayout)
        bundle.AddMember("firstLayout", true, allocator);
    return true;
}
} // namespace

std::string BundleFileNameFor(const std::string& bundleName)
{
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, bundleName.data(), bundleName.size());
    uint8_t digest[16];
    MD5Final(&context, digest);
    std::string name = "CAB-";
    char digits[3];
    for (uint8_t byte : digest) {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        name += digits;
    }
    return name;
}

bool WriteBundleFromJson(const std::string& json, const std::string& folder, const std::string& outputPath,
                         std::string& error, ScriptHost* scripts)
{
    rapidjson::Document root;
    if (!ParseDescriptionJson(json, root, error))
        return false;
    if (!root.IsObject() || !root.HasMember("name") || !root["name"].IsString() ||
        root["name"].GetStringLength() == 0) {
        error = "a bundle description is an object with a \"name\"";
        return false;
    }
    if (!CheckDescriptionMembers(root, kBundleDescriptionKeys, "the bundle: ", error))
        return false;
    const std::string name = root["name"].GetString();
    // "version" is the serialized file's: the container keeps its own format version.
    ArchivePackOptions options;
    if (!ReadArchivePackOptions(root, options, error, false))
        return false;
    rapidjson::Document file;
    file.SetObject();
    Allocator& allocator = file.GetAllocator();
    // The serialized file's own members go to its description; "objects" follow with the bundle object first.
    for (size_t index = 0; index < kFileDescriptionKeys.count; ++index) {
        const char* member = kFileDescriptionKeys.keys[index];
        if (std::strcmp(member, "objects") != 0 && root.HasMember(member))
            file.AddMember(JsonValue(member, allocator), JsonValue(root[member], allocator), allocator);
    }
    JsonValue objects(rapidjson::kArrayType);
    if (root.HasMember("objects")) {
        if (!root["objects"].IsArray()) {
            error = "\"objects\" must be an array";
            return false;
        }
        objects.CopyFrom(root["objects"], allocator);
    }
    std::map<int64_t, const JsonValue*> byPathID;
    std::vector<ContainerItem> items;
    std::vector<SceneItem> scenes;
    JsonValue bundle;
    if (!IndexObjects(objects, byPathID, error) || !ReadContainer(root, byPathID, items, error) ||
        !ReadScenes(root, scenes, error) ||
        !MakeBundleObject(root, name, items, scenes, byPathID, bundle, allocator, error))
        return false;
    JsonValue allObjects(rapidjson::kArrayType);
    allObjects.PushBack(bundle, allocator);
    for (JsonValue& object : objects.GetArray())
        allObjects.PushBack(object, allocator);
    file.AddMember("objects", allObjects, allocator);

    const std::string firstFile =
        scenes.empty() ? BundleFileNameFor(name) : "BuildPlayer-" + scenes.front().name + ".sharedAssets";
    const std::string folderPath = GetAssetBundleArchivePath(EngineString(firstFile.c_str())).c_str();
    DescribedResources resources;
    const std::string resourceNode = ResourceFileNameFor(firstFile);
    resources.sourceName = folderPath + resourceNode;
    resources.folder = folder;
    std::vector<PackedArchiveNode> nodes(1);
    nodes[0].path = firstFile;
    nodes[0].flags = kArchiveNodeSerializedFile;
    if (!WriteSerializedFileFromJson(ToText(file), nodes[0].bytes, error, scripts, &resources))
        return false;
    if (!resources.bytes.empty())
        nodes.push_back({resourceNode, std::move(resources.bytes), 0});
    for (const SceneItem& scene : scenes) {
        PackedArchiveNode node{"BuildPlayer-" + scene.name, {}, kArchiveNodeSerializedFile};
        if (!WriteSerializedFileFromJson(ToText(*scene.file), node.bytes, error, scripts)) {
            error = "scene \"" + scene.name + "\": " + error;
            return false;
        }
        nodes.push_back(std::move(node));
    }
    return PackArchive(nodes, options, outputPath, error);
}

namespace {
// The bundle object's first layout: its name, then a container of bare references and a bare main asset.
struct FirstBundleLayout
{
    AssetBundle& bundle;
    ResourceContainer container;
    PPtr<Object> mainAsset;

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        bundle.NamedObject::Transfer(transfer);
        transfer.SetVersion(1);
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
    }
};

FirstBundleLayout FirstLayoutOf(AssetBundle& bundle)
{
    FirstBundleLayout layout{bundle, {}, bundle.GetMainAssetInfo().asset};
    for (const AssetBundleEntry& entry : bundle.GetContainer())
        layout.container.entries.push_back({entry.first, entry.second.asset});
    return layout;
}
} // namespace

StoredLayout AssetBundleFirstLayout(AssetBundle& bundle, bool bigEndian)
{
    const uint32_t flags = kSerializedFileRefs | (bigEndian ? uint32_t(kSwapByteOrder) : 0u);
    FirstBundleLayout layout = FirstLayoutOf(bundle);
    auto tree = std::make_shared<TypeTree>();
    TypeTreeBuilder builder(*tree, kSerializedFileRefs);
    builder.BeginTransfer("Base", "AssetBundle", nullptr, 0);
    layout.Transfer(builder);
    builder.EndTransfer();
    // Written from the object's fields while the file's references are mapped, as the object's own data is.
    const auto fromCurrent = [&bundle, flags](dynamic_array<uint8_t>& data) {
        FirstBundleLayout old = FirstLayoutOf(bundle);
        data.clear();
        MemoryCacheWriter cache(data);
        BinaryStreamWriter writer(flags);
        writer.SetCacheWriter(cache);
        old.Transfer(writer);
        return writer.CompleteWriting();
    };
    return StoredLayout{std::move(tree), fromCurrent};
}
