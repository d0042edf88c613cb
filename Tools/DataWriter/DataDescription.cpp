#include "Tools/DataWriter/DataDescription.h"

#include "Tools/DataWriter/AnimationDescription.h"
#include "Tools/DataWriter/AnimatorDescription.h"
#include "Tools/DataWriter/AvatarDescription.h"
#include "Tools/DataWriter/BundleWriter.h"
#include "Tools/DataWriter/ClipDescription.h"
#include "Tools/DataWriter/ControllerDescription.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/FontDescription.h"
#include "Tools/DataWriter/GIDescription.h"
#include "Tools/DataWriter/MeshShapes.h"
#include "Tools/DataWriter/MixerDescription.h"
#include "Tools/DataWriter/NavMeshDescription.h"
#include "Tools/DataWriter/OcclusionDescription.h"
#include "Tools/DataWriter/ParticleSystemDescription.h"
#include "Tools/DataWriter/SplashAssets.h"
#include "Tools/DataWriter/SpriteDescription.h"
#include "Tools/DataWriter/TerrainDescription.h"
#include "Tools/DataWriter/WindDescription.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Culling/SceneSettings.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Renderers/Sprites/Sprite.h"
#include "Runtime/Serialize/FileReferenceMapping.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/DescriptionMembers.h"
#include "Tools/DataWriter/JsonDocument.h"
#include "Tools/DataWriter/ScriptHost.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {
using JsonValue = rapidjson::Value;

// Stored references of the described objects while their fields are filled: this file's objects by path ID,
// objects of other files under stand-in instance IDs that the writer stores back as they were given.
struct DescribedReferences
{
    std::map<int64_t, int> instanceIDs;
    std::map<std::pair<int32_t, int64_t>, int> externalObjects;
    // Path IDs this file lacks that references name on purpose ("missing": true), stored as given.
    std::set<int64_t> missingObjects;
    // Live objects (their instance IDs) standing for other files' or missing objects in script fields, deleted
    // after writing.
    std::map<std::pair<int32_t, int64_t>, int> standIns;
    int nextExternalInstanceID = 2;
};
DescribedReferences* g_DescribedReferences = nullptr;

int DescribedFileAndPathIDToInstanceID(int fileID, int64_t pathID)
{
    DescribedReferences& references = *g_DescribedReferences;
    if (fileID == 0 && pathID == 0)
        return 0;
    if (fileID == 0) {
        auto found = references.instanceIDs.find(pathID);
        if (found != references.instanceIDs.end())
            return found->second;
        if (!references.missingObjects.count(pathID))
            return 0;
    }
    const auto key = std::make_pair(fileID, pathID);
    auto standIn = references.standIns.find(key);
    if (standIn != references.standIns.end())
        return standIn->second;
    auto [entry, added] = references.externalObjects.emplace(key, references.nextExternalInstanceID);
    if (added)
        references.nextExternalInstanceID += 2;
    return entry->second;
}

// A concrete class for a stand-in of the named class (itself, or the first one derived from it that has a
// managed counterpart of its own), -1 when there is none.
int StandInClassID(const std::string& className)
{
    const int classID = ClassNameToClassID(className.c_str());
    if (classID < 0)
        return -1;
    ClassIDArray candidates;
    FindAllDerivedClasses(classID, candidates, true);
    for (int candidate : candidates) {
        const ClassRegistration* registration = FindClassInfo(candidate);
        if (registration && registration->factory && !IsDerivedFromClassID(candidate, MonoBehaviour::kClassID))
            return candidate;
    }
    return -1;
}

void DeleteStandIns(const DescribedReferences& references)
{
    for (const auto& [reference, instanceID] : references.standIns)
        if (Object* object = FindObjectInInstanceIDMap(instanceID))
            DeleteObject(object);
}

// Fresh objects reference nothing; a member that builds an object (a baked font naming its texture) may already
// reference another object of this file.
void DescribedInstanceIDToFileAndPathID(int instanceID, int& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    if (instanceID == 0 || !g_DescribedReferences)
        return;
    for (const auto& [describedPathID, describedInstanceID] : g_DescribedReferences->instanceIDs)
        if (describedInstanceID == instanceID) {
            pathID = describedPathID;
            return;
        }
}

const FileReferenceMapping kDescribedMapping = {&DescribedFileAndPathIDToInstanceID,
                                                &DescribedInstanceIDToFileAndPathID};

class DescribedMappingScope
{
public:
    explicit DescribedMappingScope(DescribedReferences& references) : m_Installed(&kDescribedMapping)
    {
        g_DescribedReferences = &references;
    }
    ~DescribedMappingScope() { g_DescribedReferences = nullptr; }

private:
    FileReferenceMappingScope m_Installed;
};

// Lays out a class's stored data from its current tree: fields given in JSON are encoded, the others are taken
// from the bytes the fresh object wrote (its defaults). Both streams start at 0, so alignment is the same as in
// the file, where objects start at multiples of 4.
class FieldEncoder
{
public:
    FieldEncoder(const dynamic_array<uint8_t>& defaults, std::string& error) : m_Defaults(defaults), m_Error(error) {}

    const std::vector<uint8_t>& Output() const { return m_Output; }

    // Notes where the data of the field at path (as the encoder names it in errors) starts.
    void MarkField(const std::string& path) { m_MarkedPath = path; }
    bool HasMark() const { return m_Mark != kNoMark; }
    size_t Mark() const { return m_Mark; }

    // value: the JSON for the node or null; fromDefaults: the node's data is next in the default bytes.
    bool Encode(TypeTreeIterator node, const JsonValue* value, bool fromDefaults, const std::string& path)
    {
        if (m_Mark == kNoMark && m_Discarding == 0 && !m_MarkedPath.empty() && path == m_MarkedPath)
            m_Mark = m_Output.size();
        const TypeTreeNode& record = node.Node();
        bool ok = true;
        const bool text = std::strcmp(node.Type(), "string") == 0;
        if (value && text && !value->IsString())
            return Fail(path, "expected text");
        if (value && text) {
            if (fromDefaults)
                Skip(node, path);
            PutValue(static_cast<int32_t>(value->GetStringLength()));
            Put(value->GetString(), value->GetStringLength());
            // A string padded after its characters (a list element's own alignment) marks its character array.
            const TypeTreeIterator characters = node.FirstChild();
            if (!characters.IsNull() && (characters.Node().m_MetaFlag & kAlignBytesFlag))
                PadOutput();
        } else if (record.m_IsArray) {
            ok = EncodeArray(node, value, fromDefaults, path);
        } else if (value && IsArrayWrapper(node)) {
            ok = Encode(node.FirstChild(), value, fromDefaults, path);
        } else if (node.FirstChild().IsNull()) {
            ok = EncodeLeaf(node, value, fromDefaults, path);
        } else {
            ok = EncodeStructure(node, value, fromDefaults, path);
        }
        if (record.m_MetaFlag & kAlignBytesFlag) {
            if (fromDefaults)
                m_DefaultsPosition = (m_DefaultsPosition + 3) & ~size_t(3);
            PadOutput();
        }
        return ok;
    }

private:
    bool Fail(const std::string& path, const std::string& what)
    {
        m_Error = path + ": " + what;
        return false;
    }

    void PadOutput()
    {
        while (m_Discarding == 0 && m_Output.size() % 4 != 0)
            m_Output.push_back(0);
    }

    void Put(const void* bytes, size_t count)
    {
        if (m_Discarding == 0)
            m_Output.insert(m_Output.end(), static_cast<const uint8_t*>(bytes),
                            static_cast<const uint8_t*>(bytes) + count);
    }
    template <typename T> void PutValue(T value) { Put(&value, sizeof(T)); }

    // Default bytes past their end read as zeros (a fresh object always wrote them all).
    void TakeDefaults(void* destination, size_t count)
    {
        std::memset(destination, 0, count);
        if (m_DefaultsPosition < m_Defaults.size())
            std::memcpy(destination, m_Defaults.data() + m_DefaultsPosition,
                        std::min(count, m_Defaults.size() - m_DefaultsPosition));
        m_DefaultsPosition += count;
    }

    static bool IsReference(TypeTreeIterator node) { return std::strncmp(node.Type(), "PPtr<", 5) == 0; }

    // A script's reference into this file must name one of its objects: the player would read it as null. A
    // reference of any class marked "missing": true must name none (bad-data fixtures) and is stored as given.
    bool CheckReference(TypeTreeIterator node, const JsonValue& value, const std::string& path)
    {
        if (!IsReference(node) || !g_DescribedReferences)
            return true;
        auto fileID = value.FindMember("m_FileID");
        auto pathID = value.FindMember("m_PathID");
        auto missing = value.FindMember("missing");
        const bool markedMissing = missing != value.MemberEnd();
        if (markedMissing && !missing->value.IsTrue())
            return Fail(path + ".missing", "expected true");
        if (fileID == value.MemberEnd() || pathID == value.MemberEnd() || !fileID->value.IsInt() ||
            !pathID->value.IsInt64() || pathID->value.GetInt64() == 0)
            return !markedMissing || Fail(path, "\"missing\" marks a reference to this file's path ID");
        if (fileID->value.GetInt() != 0) {
            if (markedMissing)
                return Fail(path, "\"missing\" marks a reference to this file's path ID");
            return MakeStandIn(node, fileID->value.GetInt(), pathID->value.GetInt64(), path);
        }
        const int64_t target = pathID->value.GetInt64();
        const bool held = g_DescribedReferences->instanceIDs.count(target) != 0;
        if (markedMissing && held)
            return Fail(path, "m_PathID " + std::to_string(target) + " is marked missing but names an object");
        if (markedMissing)
            g_DescribedReferences->missingObjects.insert(target);
        else if (!held && IsScriptReference(node))
            return Fail(path, "m_PathID " + std::to_string(target) +
                                  " names no object of this file (mark it \"missing\": true to store it anyway)");
        return !markedMissing || MakeStandIn(node, 0, target, path);
    }

    static bool IsScriptReference(TypeTreeIterator node) { return std::strncmp(node.Type(), "PPtr<$", 6) == 0; }

    // A script field holds a managed object, so its reference to an object the writer has none of (another
    // file's, or a missing one) needs a live stand-in of the field's class to read into the field and be written
    // back as given. Engine references keep instance IDs and need none.
    bool MakeStandIn(TypeTreeIterator node, int32_t fileID, int64_t pathID, const std::string& path)
    {
        if (!IsScriptReference(node))
            return true;
        const std::string type = node.Type();
        const std::string className = type.substr(6, type.size() - 7);
        const int classID = StandInClassID(className);
        if (classID < 0)
            return Fail(path, "a script field can name an object this file lacks only by an engine class, not \"" +
                                  className + "\"");
        auto& standIns = g_DescribedReferences->standIns;
        auto found = standIns.find(std::make_pair(fileID, pathID));
        if (found != standIns.end()) {
            Object* existing = FindObjectInInstanceIDMap(found->second);
            if (existing && IsDerivedFromClassID(existing->GetClassID(), ClassNameToClassID(className.c_str())))
                return true;
            return Fail(path, "another field names the same object as a \"" +
                                  std::string(existing ? GetClassName(*existing) : "?") + "\", not a \"" + className +
                                  "\"");
        }
        Object* standIn = ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default);
        if (!standIn)
            return Fail(path, "no stand-in of \"" + className + "\" could be made");
        standIns.emplace(std::make_pair(fileID, pathID), standIn->GetInstanceID());
        return true;
    }

    // "vector" and the like: a node whose one child is the array; a JSON array gives its elements.
    static bool IsArrayWrapper(TypeTreeIterator node)
    {
        const TypeTreeIterator child = node.FirstChild();
        return !child.IsNull() && child.Node().m_IsArray && child.NextSibling().IsNull();
    }

    void Skip(TypeTreeIterator node, const std::string& path)
    {
        ++m_Discarding;
        Encode(node, nullptr, true, path);
        --m_Discarding;
    }

    bool EncodeArray(TypeTreeIterator node, const JsonValue* value, bool fromDefaults, const std::string& path)
    {
        const TypeTreeIterator size = node.FirstChild();
        const TypeTreeIterator element = size.IsNull() ? size : size.NextSibling();
        if (element.IsNull())
            return Fail(path, "the stored layout has no element type");
        int32_t count = 0;
        if (fromDefaults)
            TakeDefaults(&count, sizeof(count));
        if (count < 0 || static_cast<size_t>(count) > m_Defaults.size())
            count = 0;
        if (!value) {
            PutValue(count);
            for (int32_t index = 0; index < count; ++index)
                if (!Encode(element, nullptr, fromDefaults, path))
                    return false;
            return true;
        }
        // A byte array may be given as text (a compute kernel's GLSL source): its bytes are the elements.
        if (value->IsString() && std::strcmp(element.Type(), "UInt8") == 0) {
            for (int32_t index = 0; index < count && fromDefaults; ++index)
                Skip(element, path);
            PutValue(static_cast<int32_t>(value->GetStringLength()));
            Put(value->GetString(), value->GetStringLength());
            return true;
        }
        if (!value->IsArray())
            return Fail(path, "expected an array");
        for (int32_t index = 0; index < count && fromDefaults; ++index)
            Skip(element, path);
        PutValue(static_cast<int32_t>(value->Size()));
        for (rapidjson::SizeType index = 0; index < value->Size(); ++index)
            if (!Encode(element, &(*value)[index], false, path + "[" + std::to_string(index) + "]"))
                return false;
        return true;
    }

    bool EncodeStructure(TypeTreeIterator node, const JsonValue* value, bool fromDefaults, const std::string& path)
    {
        if (value && !value->IsObject())
            return Fail(path, std::string("expected an object for the fields of \"") + node.Type() + "\"");
        if (value && !CheckReference(node, *value, path))
            return false;
        if (value) {
            for (auto member = value->MemberBegin(); member != value->MemberEnd(); ++member)
                if ((node.FindChildByPath(member->name.GetString()).IsNull() ||
                     std::strchr(member->name.GetString(), '.')) &&
                    !(IsReference(node) && std::strcmp(member->name.GetString(), "missing") == 0))
                    return Fail(path, std::string("\"") + node.Type() + "\" stores no field \"" +
                                          member->name.GetString() + "\"");
        }
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
            const JsonValue* childValue = nullptr;
            if (value) {
                auto member = value->FindMember(child.Name());
                if (member != value->MemberEnd())
                    childValue = &member->value;
            }
            if (!Encode(child, childValue, fromDefaults, path + "." + child.Name()))
                return false;
        }
        return true;
    }

    template <typename T> bool PutInteger(const JsonValue& value, const std::string& path)
    {
        if (!value.IsInt64() && !value.IsUint64())
            return Fail(path, "expected an integer");
        if constexpr (std::is_signed_v<T>) {
            if (!value.IsInt64() || value.GetInt64() < std::numeric_limits<T>::min() ||
                value.GetInt64() > std::numeric_limits<T>::max())
                return Fail(path, "the value does not fit the field");
            PutValue(static_cast<T>(value.GetInt64()));
        } else {
            if (!value.IsUint64() || value.GetUint64() > std::numeric_limits<T>::max())
                return Fail(path, "the value does not fit the field");
            PutValue(static_cast<T>(value.GetUint64()));
        }
        return true;
    }

    bool EncodeLeaf(TypeTreeIterator node, const JsonValue* value, bool fromDefaults, const std::string& path)
    {
        const int32_t size = node.Node().m_ByteSize;
        if (size < 0 || size > 8)
            return Fail(path, "the stored layout gives no size");
        uint8_t defaults[8];
        if (fromDefaults)
            TakeDefaults(defaults, static_cast<size_t>(size));
        else
            std::memset(defaults, 0, sizeof(defaults));
        if (!value) {
            Put(defaults, static_cast<size_t>(size));
            return true;
        }
        const std::string type = node.Type();
        if (type == "bool") {
            if (!value->IsBool())
                return Fail(path, "expected true or false");
            PutValue(static_cast<uint8_t>(value->GetBool() ? 1 : 0));
            return true;
        }
        if (type == "float" || type == "double") {
            if (!value->IsNumber())
                return Fail(path, "expected a number");
            if (type == "float")
                PutValue(static_cast<float>(value->GetDouble()));
            else
                PutValue(value->GetDouble());
            return true;
        }
        if (type == "SInt8" || type == "char")
            return PutInteger<int8_t>(*value, path);
        // A script's bool is stored as "UInt8".
        if (type == "UInt8" && value->IsBool()) {
            PutValue(static_cast<uint8_t>(value->GetBool() ? 1 : 0));
            return true;
        }
        if (type == "UInt8")
            return PutInteger<uint8_t>(*value, path);
        if (type == "SInt16")
            return PutInteger<int16_t>(*value, path);
        if (type == "UInt16")
            return PutInteger<uint16_t>(*value, path);
        if (type == "int")
            return PutInteger<int32_t>(*value, path);
        if (type == "unsigned int")
            return PutInteger<uint32_t>(*value, path);
        if (type == "SInt64")
            return PutInteger<int64_t>(*value, path);
        if (type == "UInt64")
            return PutInteger<uint64_t>(*value, path);
        return Fail(path, "fields of type \"" + type + "\" cannot be given");
    }

    const dynamic_array<uint8_t>& m_Defaults;
    size_t m_DefaultsPosition = 0;
    std::vector<uint8_t> m_Output;
    int m_Discarding = 0;
    std::string& m_Error;
    static constexpr size_t kNoMark = ~size_t(0);
    std::string m_MarkedPath;
    size_t m_Mark = kNoMark;
};

// Optional members with their defaults; a member of the wrong kind is an error.
bool OptionalBool(const JsonValue& parent, const char* name, bool& out, const std::string& path, std::string& error)
{
    auto member = parent.FindMember(name);
    if (member == parent.MemberEnd())
        return true;
    if (!member->value.IsBool()) {
        error = path + name + ": expected true or false";
        return false;
    }
    out = member->value.GetBool();
    return true;
}

template <typename T>
bool OptionalInteger(const JsonValue& parent, const char* name, T& out, const std::string& path, std::string& error)
{
    auto member = parent.FindMember(name);
    if (member == parent.MemberEnd())
        return true;
    const JsonValue& value = member->value;
    const bool fits = std::is_signed_v<T> ? value.IsInt64() && value.GetInt64() >= std::numeric_limits<T>::min() &&
                                                value.GetInt64() <= std::numeric_limits<T>::max()
                                          : value.IsUint64() && value.GetUint64() <= std::numeric_limits<T>::max();
    if (!fits) {
        error = path + name + ": expected an integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
                std::to_string(std::numeric_limits<T>::max());
        return false;
    }
    out = std::is_signed_v<T> ? static_cast<T>(value.GetInt64()) : static_cast<T>(value.GetUint64());
    return true;
}

bool OptionalText(const JsonValue& parent, const char* name, std::string& out, const std::string& path,
                  std::string& error)
{
    auto member = parent.FindMember(name);
    if (member == parent.MemberEnd())
        return true;
    if (!member->value.IsString()) {
        error = path + name + ": expected text";
        return false;
    }
    out.assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

// An array of objects, or none.
bool OptionalList(const JsonValue& parent, const char* name, const JsonValue*& out, std::string& error)
{
    out = nullptr;
    auto member = parent.FindMember(name);
    if (member == parent.MemberEnd())
        return true;
    if (!member->value.IsArray()) {
        error = std::string(name) + ": expected an array";
        return false;
    }
    for (const JsonValue& entry : member->value.GetArray())
        if (!entry.IsObject()) {
            error = std::string(name) + ": every entry must be an object";
            return false;
        }
    out = &member->value;
    return true;
}

bool CheckMembers(const JsonValue& object, const DescriptionKeyList& known, const std::string& path, std::string& error)
{
    if (const char* unknown = FindUnknownDescriptionKey(object, known)) {
        error = path + "unknown member \"" + unknown + "\"";
        return false;
    }
    return true;
}

bool ReadOptions(const JsonValue& root, SerializedFileOptions& options, std::string& error)
{
    return OptionalInteger(root, "version", options.version, "", error) &&
           OptionalBool(root, "bigEndian", options.bigEndian, "", error) &&
           OptionalBool(root, "typeTrees", options.typeTrees, "", error) &&
           OptionalText(root, "engineVersion", options.engineVersion, "", error) &&
           OptionalInteger(root, "buildTarget", options.buildTarget, "", error);
}

bool AddExternals(const JsonValue& root, SerializedFileWriter& writer, std::string& error)
{
    const JsonValue* externals = nullptr;
    if (!OptionalList(root, "externals", externals, error))
        return false;
    for (rapidjson::SizeType index = 0; externals && index < externals->Size(); ++index) {
        const JsonValue& entry = (*externals)[index];
        const std::string path = "externals[" + std::to_string(index) + "].";
        ExternalFile external;
        if (!CheckMembers(entry, kExternalDescriptionKeys, path, error) ||
            !OptionalText(entry, "path", external.path, path, error) ||
            !OptionalInteger(entry, "type", external.type, path, error))
            return false;
        auto guid = entry.FindMember("guid");
        if (guid != entry.MemberEnd()) {
            if (!guid->value.IsArray() || guid->value.Size() != 4) {
                error = path + "guid: expected four integers";
                return false;
            }
            for (rapidjson::SizeType word = 0; word < 4; ++word) {
                if (!guid->value[word].IsUint()) {
                    error = path + "guid: expected four integers from 0 to 4294967295";
                    return false;
                }
                external.guid[word] = guid->value[word].GetUint();
            }
        }
        writer.AddExternal(external);
    }
    return true;
}

bool AddScriptTypes(const JsonValue& root, SerializedFileWriter& writer, std::string& error)
{
    const JsonValue* scripts = nullptr;
    if (!OptionalList(root, "scriptTypes", scripts, error))
        return false;
    for (rapidjson::SizeType index = 0; scripts && index < scripts->Size(); ++index) {
        const JsonValue& entry = (*scripts)[index];
        const std::string path = "scriptTypes[" + std::to_string(index) + "].";
        int32_t file = 0;
        int64_t localID = 0;
        if (!CheckMembers(entry, kScriptTypeDescriptionKeys, path, error) ||
            !OptionalInteger(entry, "file", file, path, error) ||
            !OptionalInteger(entry, "localID", localID, path, error))
            return false;
        if (index > static_cast<rapidjson::SizeType>(std::numeric_limits<int16_t>::max())) {
            error = "scriptTypes: more than 32768 entries";
            return false;
        }
        writer.AddScriptType(file, localID);
    }
    return true;
}

// The described object of this file with that path ID, or null.
Object* DescribedObjectAt(int64_t pathID)
{
    auto found = g_DescribedReferences->instanceIDs.find(pathID);
    return found != g_DescribedReferences->instanceIDs.end() ? FindObjectInInstanceIDMap(found->second) : nullptr;
}

struct DescribedObject
{
    Object* object;
    int instanceID;
    const JsonValue* description;
    int64_t pathID;
    // A clip's reader drops a muscle clip it refuses, so a clip whose fields are given is stored as encoded: a
    // bad-data fixture keeps the damage it describes.
    bool storesEncoded = false;
    std::vector<uint8_t> encoded;
    // An Animator described with "animatePhysics" is stored in its older layout.
    DescribedAnimatorForm animatorForm;
};

// Creates every described object first, so that references between them resolve while fields are filled.
bool CreateObjects(const JsonValue& objects, std::vector<DescribedObject>& created, DescribedReferences& references,
                   std::string& error)
{
    for (rapidjson::SizeType index = 0; index < objects.Size(); ++index) {
        const JsonValue& entry = objects[index];
        const std::string path = "objects[" + std::to_string(index) + "].";
        std::string className;
        int64_t pathID = 0;
        if (!CheckMembers(entry, kObjectDescriptionKeys, path, error) ||
            !OptionalText(entry, "class", className, path, error) ||
            !OptionalInteger(entry, "pathID", pathID, path, error))
            return false;
        if (!entry.HasMember("class") || !entry.HasMember("pathID")) {
            error = path + "\"class\" and \"pathID\" are required";
            return false;
        }
        if (pathID == 0 || references.instanceIDs.count(pathID) != 0) {
            error = path + "pathID: " + std::to_string(pathID) + (pathID == 0 ? " names no object" : " is given twice");
            return false;
        }
        const int classID = ClassNameToClassID(className.c_str());
        const ClassRegistration* registration = classID >= 0 ? FindClassInfo(classID) : nullptr;
        if (!registration || registration->isAbstract || !registration->factory) {
            error = path + "class: \"" + className + "\" is not a class that can be created";
            return false;
        }
        Object* object = ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default);
        if (!object) {
            error = path + "class: \"" + className + "\" could not be created";
            return false;
        }
        created.push_back(DescribedObject{object, object->GetInstanceID(), &entry, pathID});
        references.instanceIDs[pathID] = object->GetInstanceID();
    }
    return true;
}

// The Animator's references name objects of this file, or null; one marked "missing" is checked as a field.
bool CheckAnimatorReference(const JsonValue& animator, const char* name, const std::string& path, std::string& error)
{
    auto member = animator.FindMember(name);
    if (member == animator.MemberEnd() || member->value.HasMember("missing"))
        return true;
    int64_t pathID = 0;
    if (!ReadLocalReference(member->value, pathID)) {
        error = path + name + ": expected a reference to an object of this file";
        return false;
    }
    if (pathID != 0 && g_DescribedReferences->instanceIDs.count(pathID) == 0) {
        error = path + name + ": m_PathID " + std::to_string(pathID) +
                " names no object of this file (mark it \"missing\": true to store it anyway)";
        return false;
    }
    return true;
}

// The described fields, copied for a member to add its own to.
void CopyGivenFields(rapidjson::Document& merged, const JsonValue* fields)
{
    merged.SetObject();
    if (fields)
        merged.CopyFrom(*fields, merged.GetAllocator());
}

// An Animator's "animator" member adds its stored fields to the described ones (kept in merged).
bool DescribedAnimatorFields(DescribedObject& described, rapidjson::Document& merged, const JsonValue*& fields,
                             const std::string& path, std::string& error)
{
    auto animator = described.description->FindMember("animator");
    if (animator == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != Animator::kClassID) {
        error = path + "animator: only an \"Animator\" has an animator";
        return false;
    }
    CopyGivenFields(merged, fields);
    if (!DescribeAnimatorFields(animator->value, fields, merged, merged.GetAllocator(), described.animatorForm,
                                path + "animator.", error) ||
        !CheckAnimatorReference(animator->value, "controller", path + "animator.", error) ||
        !CheckAnimatorReference(animator->value, "avatar", path + "animator.", error))
        return false;
    fields = &merged;
    return true;
}

// A ParticleSystem's "particleSystem" member adds its stored fields to the described ones (kept in merged).
bool DescribedParticleSystemFields(const DescribedObject& described, rapidjson::Document& merged,
                                   const JsonValue*& fields, const std::string& path, std::string& error)
{
    auto system = described.description->FindMember("particleSystem");
    if (system == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != ParticleSystem::kClassID) {
        error = path + "particleSystem: only a \"ParticleSystem\" has one";
        return false;
    }
    CopyGivenFields(merged, fields);
    if (!DescribeParticleSystemFields(system->value, fields, merged, merged.GetAllocator(), path + "particleSystem.",
                                      error))
        return false;
    fields = &merged;
    return true;
}

// The "fields" to store: as described, with what a clip's "audio", an Animator's "animator" or a ParticleSystem's
// "particleSystem" member adds (kept in merged).
bool DescribedFields(DescribedObject& described, DescribedResources* resources, rapidjson::Document& merged,
                     const JsonValue*& fields, const std::string& path, std::string& error)
{
    auto given = described.description->FindMember("fields");
    fields = given == described.description->MemberEnd() ? nullptr : &given->value;
    if (fields && !fields->IsObject()) {
        error = path + "fields: expected an object";
        return false;
    }
    if (!DescribedAnimatorFields(described, merged, fields, path, error) ||
        !DescribedParticleSystemFields(described, merged, fields, path, error))
        return false;
    auto audio = described.description->FindMember("audio");
    if (audio == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != ClassNameToClassID("AudioClip")) {
        error = path + "audio: only an \"AudioClip\" has a sound";
        return false;
    }
    if (!resources) {
        error = path + "audio: a clip's sound needs a resource file beside the written file";
        return false;
    }
    CopyGivenFields(merged, fields);
    if (!DescribeClipSound(audio->value, merged, merged.GetAllocator(), *resources, path + "audio.", error))
        return false;
    fields = &merged;
    return true;
}

// A clip's "animation" member gives its curves and muscle clip; its "fields" are laid over them afterwards.
bool DescribeAnimation(const DescribedObject& described, const std::string& path, std::string& error)
{
    auto animation = described.description->FindMember("animation");
    if (animation == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != AnimationClip::kClassID) {
        error = path + "animation: only an \"AnimationClip\" has curves";
        return false;
    }
    return DescribeClipAnimation(animation->value, static_cast<AnimationClip&>(*described.object), path + "animation.",
                                 error);
}

// A controller's "controller" member gives its blob, table of strings and clips, compiled after its "fields" are
// read: the reader's load check would drop a blob that a bad-data fixture damages on purpose.
bool DescribeControllerMember(const DescribedObject& described, const JsonValue* fields, const std::string& path,
                              std::string& error)
{
    auto controller = described.description->FindMember("controller");
    if (controller == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != AnimatorController::kClassID) {
        error = path + "controller: only an \"AnimatorController\" has a controller";
        return false;
    }
    for (const char* compiled : {"m_ControllerSize", "m_Controller", "m_TOS", "m_AnimationClips"})
        if (fields && fields->HasMember(compiled)) {
            error = path + "fields: " + compiled + " is compiled from \"controller\"";
            return false;
        }
    const auto clipInstanceID = [](int64_t pathID) {
        auto found = g_DescribedReferences->instanceIDs.find(pathID);
        return found != g_DescribedReferences->instanceIDs.end() ? found->second : 0;
    };
    return DescribeController(controller->value, static_cast<AnimatorController&>(*described.object), clipInstanceID,
                              path + "controller.", error);
}

// A font's "font" member bakes its glyphs and their texture before its "fields" are laid over them, so that a cut
// named in the fields falls inside the baked records.
bool DescribeFontMember(const DescribedObject& described, const std::string& path, std::string& error)
{
    auto font = described.description->FindMember("font");
    if (font == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != Font::kClassID) {
        error = path + "font: only a \"Font\" has one";
        return false;
    }
    return DescribeFont(font->value, static_cast<Font&>(*described.object), &DescribedObjectAt, path + "font.", error);
}

// A NavMeshData's "navMesh" member bakes its tiles before its "fields" are laid over them, so that a bad-data
// fixture can edit the baked bytes.
bool DescribeNavMeshMember(const DescribedObject& described, const std::string& path, std::string& error)
{
    auto navMesh = described.description->FindMember("navMesh");
    if (navMesh == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != NavMeshData::kClassID) {
        error = path + "navMesh: only a \"NavMeshData\" has one";
        return false;
    }
    return DescribeNavMesh(navMesh->value, static_cast<NavMeshData&>(*described.object), path + "navMesh.", error);
}

// A mesh's "shape" member builds one of the writer's meshes before its "fields" are laid over it.
bool DescribeMeshShapeMember(const DescribedObject& described, const std::string& path, std::string& error)
{
    auto shape = described.description->FindMember("shape");
    if (shape == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != Mesh::kClassID) {
        error = path + "shape: only a \"Mesh\" has one";
        return false;
    }
    return DescribeMeshShape(shape->value, static_cast<Mesh&>(*described.object), path, error);
}

// A terrain data asset's "terrain" member fills its heightmap before its "fields" are laid over it, so that a
// bad-data fixture can damage what the engine computed.
bool DescribeTerrainMember(const DescribedObject& described, const std::string& path, std::string& error)
{
    auto terrain = described.description->FindMember("terrain");
    if (terrain == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != TerrainData::kClassID) {
        error = path + "terrain: only a \"TerrainData\" has a heightmap";
        return false;
    }
    return DescribeTerrain(terrain->value, static_cast<TerrainData&>(*described.object), &DescribedObjectAt,
                           path + "terrain.", error);
}

// A wind asset's "wind" member sets its curves and options before its "fields" are laid over them.
bool DescribeWindMember(const DescribedObject& described, const std::string& path, std::string& error)
{
    auto wind = described.description->FindMember("wind");
    if (wind == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != SpeedTreeWindAsset::kClassID)
        return DescriptionError(error, path, "wind: only a \"SpeedTreeWindAsset\" has one");
    return DescribeWind(wind->value, static_cast<SpeedTreeWindAsset&>(*described.object), path + "wind.", error);
}

// A mixer's "mixer" member builds its constant and links its groups and snapshots before its "fields" are laid
// over them, so that a bad-data fixture can damage what the writer built.
bool DescribeMixerMember(const DescribedObject& described, const std::string& path, std::string& error)
{
    auto mixer = described.description->FindMember("mixer");
    if (mixer == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != AudioMixer::kClassID)
        return DescriptionError(error, path, "mixer: only an \"AudioMixer\" has one");
    return DescribeMixer(mixer->value, static_cast<AudioMixer&>(*described.object), &DescribedObjectAt, path + "mixer.",
                         error);
}

// The splash's built-in assets are made by the writer ("splash"), before their "fields" are laid over them.
bool DescribeSplashMember(const DescribedObject& described, const std::string& path, std::string& error)
{
    const auto splash = described.description->FindMember("splash");
    if (splash == described.description->MemberEnd())
        return true;
    return DescribeSplashAsset(splash->value, *described.object, path, error);
}

// A texture's "image" member decodes its picture, and a sprite's "sprite" member builds its mesh, before their
// "fields" are laid over them, so that a bad-data fixture can damage what the engine made.
bool DescribeSpriteMembers(const DescribedObject& described, const DescribedResources* resources,
                           const std::string& path, std::string& error)
{
    const auto image = described.description->FindMember("image");
    if (image != described.description->MemberEnd()) {
        if (described.object->GetClassID() != Texture2D::kClassID)
            return DescriptionError(error, path, "image: only a \"Texture2D\" has one");
        if (!DescribeTextureImage(image->value, static_cast<Texture2D&>(*described.object),
                                  resources ? resources->folder : std::string("."), path, error))
            return false;
    }
    const auto sprite = described.description->FindMember("sprite");
    if (sprite == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != Sprite::kClassID)
        return DescriptionError(error, path, "sprite: only a \"Sprite\" has one");
    return DescribeSprite(sprite->value, static_cast<Sprite&>(*described.object), &DescribedObjectAt, path + "sprite.",
                          error);
}

bool FillFields(DescribedObject& described, DescribedResources* resources, const std::string& path, std::string& error)
{
    if (!DescribeAnimation(described, path, error) || !DescribeFontMember(described, path, error) ||
        !DescribeNavMeshMember(described, path, error) || !DescribeTerrainMember(described, path, error) ||
        !DescribeMeshShapeMember(described, path, error) || !DescribeSpriteMembers(described, resources, path, error) ||
        !DescribeMixerMember(described, path, error) || !DescribeWindMember(described, path, error) ||
        !DescribeSplashMember(described, path, error))
        return false;
    rapidjson::Document merged;
    const JsonValue* fields = nullptr;
    if (!DescribedFields(described, resources, merged, fields, path, error))
        return false;
    std::string cutAt;
    if (!OptionalText(*described.description, "cutAt", cutAt, path, error))
        return false;
    // A cut the writer would quietly leave out would make a bad-data fixture test nothing.
    if (described.description->HasMember("cutAt") && (cutAt.empty() || !fields)) {
        error = path + (cutAt.empty() ? "cutAt: expected the name of a stored field"
                                      : "cutAt: only an object whose fields are described can be cut");
        return false;
    }
    if (!fields)
        return DescribeControllerMember(described, fields, path, error);
    Object& object = *described.object;
    TypeTree tree;
    GenerateTypeTree(object, tree, kSerializedFileRefs);
    dynamic_array<uint8_t> defaults(kMemSerialization);
    if (!WriteObjectToBuffer(object, defaults, kSerializedFileRefs)) {
        error = path + "fields: the object's data could not be written";
        return false;
    }
    FieldEncoder encoder(defaults, error);
    if (!cutAt.empty())
        encoder.MarkField(path + "fields." + cutAt);
    if (!encoder.Encode(TypeTreeIterator(&tree, 0), fields, true, path + "fields"))
        return false;
    if (!cutAt.empty() && !encoder.HasMark()) {
        error = path + "cutAt: \"" + cutAt + "\" names no stored field";
        return false;
    }
    dynamic_array<uint8_t> filled(kMemSerialization);
    filled.assign(encoder.Output().data(), encoder.Output().data() + encoder.Output().size());
    if (!ReadObjectFromBuffer(object, filled, kSerializedFileRefs)) {
        error = path + "fields: the object did not read back its data";
        return false;
    }
    // A clip's, a particle system's, lightmap settings', a sprite's, a mixer's or a mesh's reader clamps or drops what
    // it refuses (a mixer its damaged constant, a sprite its mesh, a mesh its sub-meshes and blend shapes outside their
    // buffers), and a cut object cannot be read back at all: those keep the bytes as encoded, so a bad-data fixture
    // keeps the damage it describes; a compressed mesh is written by the mesh, which compresses it. A mesh always
    // writes its baked collision meshes empty: one described with them keeps them as encoded.
    const bool isMesh = object.GetClassID() == Mesh::kClassID;
    const bool plainMesh = isMesh && static_cast<const Mesh&>(object).GetMeshCompression() == 0;
    const bool bakedCollision = isMesh && (fields->HasMember("m_BakedConvexCollisionMesh") ||
                                           fields->HasMember("m_BakedTriangleCollisionMesh"));
    if (object.GetClassID() == AnimationClip::kClassID || object.GetClassID() == ParticleSystem::kClassID ||
        object.GetClassID() == LightmapSettings::kClassID || object.GetClassID() == Sprite::kClassID ||
        object.GetClassID() == AudioMixer::kClassID || plainMesh || bakedCollision || !cutAt.empty()) {
        described.storesEncoded = true;
        described.encoded = encoder.Output();
        if (!cutAt.empty())
            described.encoded.resize(encoder.Mark());
    }
    return DescribeControllerMember(described, fields, path, error);
}

// An avatar's "avatar" member builds its blob and paths from a hierarchy of this file, once every object's fields
// are filled: the transforms' children and names are known only then.
bool DescribeAvatarMember(const DescribedObject& described, const std::string& path, std::string& error)
{
    auto avatar = described.description->FindMember("avatar");
    if (avatar == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != Avatar::kClassID) {
        error = path + "avatar: only an \"Avatar\" has an avatar";
        return false;
    }
    auto fields = described.description->FindMember("fields");
    const bool hasFields = fields != described.description->MemberEnd() && fields->value.IsObject();
    for (const char* built : {"m_AvatarSize", "m_Avatar", "m_TOS"})
        if (hasFields && fields->value.HasMember(built)) {
            error = path + "fields: " + built + " is built from \"avatar\"";
            return false;
        }
    return DescribeAvatar(avatar->value, static_cast<Avatar&>(*described.object), &DescribedObjectAt, path + "avatar.",
                          error);
}

// Scene settings' "occlusion" member bakes the data from cells, portals and renderers of this file, once every
// object's fields are filled: the renderers' boxes come from their meshes and transforms.
bool DescribeOcclusionMember(const DescribedObject& described, const std::string& path, std::string& error)
{
    auto occlusion = described.description->FindMember("occlusion");
    if (occlusion == described.description->MemberEnd())
        return true;
    if (described.object->GetClassID() != SceneSettings::kClassID)
        return DescriptionError(error, path, "occlusion: only a \"SceneSettings\" has one");
    const auto objectAt = [](int64_t pathID) -> Object* {
        auto found = g_DescribedReferences->instanceIDs.find(pathID);
        return found != g_DescribedReferences->instanceIDs.end() ? FindObjectInInstanceIDMap(found->second) : nullptr;
    };
    return DescribeOcclusion(occlusion->value, static_cast<SceneSettings&>(*described.object), objectAt,
                             path + "occlusion.", error);
}

bool IsScriptAsset(const Object& object)
{
    return IsDerivedFrom(object, MonoScript::kClassID);
}

MonoBehaviour* AsScriptComponent(Object& object)
{
    return IsDerivedFrom(object, MonoBehaviour::kClassID) ? static_cast<MonoBehaviour*>(&object) : nullptr;
}

// A script component binds to its script before its fields are laid out: only then does its layout list the
// script's own fields. A reference that is not two numbers is left to the field check to report.
void BindDescribedScript(MonoBehaviour& component, const JsonValue& description)
{
    auto fields = description.FindMember("fields");
    if (fields == description.MemberEnd() || !fields->value.IsObject())
        return;
    auto script = fields->value.FindMember("m_Script");
    if (script == fields->value.MemberEnd() || !script->value.IsObject())
        return;
    auto fileID = script->value.FindMember("m_FileID");
    auto pathID = script->value.FindMember("m_PathID");
    if (fileID == script->value.MemberEnd() || pathID == script->value.MemberEnd() || !fileID->value.IsInt() ||
        !pathID->value.IsInt64())
        return;
    component.SetScript(
        PPtr<MonoScript>(DescribedFileAndPathIDToInstanceID(fileID->value.GetInt(), pathID->value.GetInt64())));
}

// Scripts first, so that their assemblies are loaded before script components bind to them.
bool FillAllFields(std::vector<DescribedObject>& created, ScriptHost* scripts, DescribedResources* resources,
                   std::string& error)
{
    const auto pathOf = [](size_t index) { return "objects[" + std::to_string(index) + "]."; };
    std::vector<std::string> assemblies;
    for (size_t index = 0; index < created.size(); ++index) {
        if (!IsScriptAsset(*created[index].object))
            continue;
        if (!FillFields(created[index], resources, pathOf(index), error))
            return false;
        assemblies.emplace_back(static_cast<MonoScript*>(created[index].object)->GetAssemblyName().c_str());
    }
    if (scripts && !assemblies.empty() && !scripts->LoadAssemblies(assemblies, error)) {
        error = "scripts: " + error;
        return false;
    }
    for (size_t index = 0; index < created.size(); ++index) {
        Object& object = *created[index].object;
        if (IsScriptAsset(object))
            continue;
        MonoBehaviour* component = AsScriptComponent(object);
        if (component)
            BindDescribedScript(*component, *created[index].description);
        if (!FillFields(created[index], resources, pathOf(index), error)) {
            if (component && !component->GetInstance())
                error += scripts ? " (its script did not bind to a compiled class)"
                                 : " (a script's own fields need the game's data folder with its assemblies)";
            return false;
        }
    }
    for (size_t index = 0; index < created.size(); ++index)
        if (!DescribeAvatarMember(created[index], pathOf(index), error) ||
            !DescribeOcclusionMember(created[index], pathOf(index), error))
            return false;
    return true;
}

bool AddAnimatorInOlderLayout(const DescribedObject& described, SerializedFileWriter& writer, const std::string& path,
                              std::string& error)
{
    StoredLayout layout;
    if (!AnimatorOlderLayout(static_cast<Animator&>(*described.object), described.animatorForm.animatePhysics, layout,
                             error)) {
        error = path + "animator: " + error;
        return false;
    }
    writer.AddObjectInLayout(*described.object, described.pathID, std::move(layout));
    return true;
}

// The object's own layout and data under an older class version, for the readers' conversions of old data.
StoredLayout StoredVersionLayout(Object& object, int version)
{
    TypeTree current;
    GenerateTypeTree(object, current, kSerializedFileRefs);
    auto tree = std::make_shared<TypeTree>(std::move(current));
    tree->Nodes()[0].m_Version = version;
    StoredLayout layout;
    layout.tree = std::move(tree);
    layout.fromCurrent = [](dynamic_array<uint8_t>&) { return true; };
    return layout;
}

// Big-endian files take every object's data from its class's routine (the encoded bytes are little-endian).
bool DescribeObjects(const JsonValue& root, bool bigEndian, SerializedFileWriter& writer,
                     std::vector<DescribedObject>& created, DescribedReferences& references, ScriptHost* scripts,
                     DescribedResources* resources, std::string& error)
{
    auto objects = root.FindMember("objects");
    if (objects == root.MemberEnd() || !objects->value.IsArray()) {
        error = "objects: expected an array of objects";
        return false;
    }
    for (const JsonValue& entry : objects->value.GetArray())
        if (!entry.IsObject()) {
            error = "objects: every entry must be an object";
            return false;
        }
    DescribedMappingScope mapping(references);
    if (!CreateObjects(objects->value, created, references, error) ||
        !FillAllFields(created, scripts, resources, error))
        return false;
    for (size_t index = 0; index < created.size(); ++index) {
        const DescribedObject& described = created[index];
        const std::string path = "objects[" + std::to_string(index) + "].";
        int16_t scriptType = -1;
        bool stripped = false;
        int16_t tableClassID = 0;
        bool firstLayout = false;
        int32_t storedVersion = 0;
        if (!OptionalInteger(*described.description, "storedVersion", storedVersion, path, error))
            return false;
        const bool versioned = described.description->HasMember("storedVersion");
        if (!OptionalInteger(*described.description, "scriptType", scriptType, path, error) ||
            !OptionalBool(*described.description, "stripped", stripped, path, error) ||
            !OptionalInteger(*described.description, "tableClassID", tableClassID, path, error) ||
            !OptionalBool(*described.description, "firstLayout", firstLayout, path, error))
            return false;
        if (firstLayout && described.object->GetClassID() != AssetBundle::kClassID) {
            error = path + "firstLayout: only an \"AssetBundle\" is stored in its first layout";
            return false;
        }
        if (versioned && (scriptType != -1 || stripped || described.animatorForm.olderLayout || firstLayout ||
                          described.description->HasMember("cutAt"))) {
            error = path + "storedVersion: only a non-script object in its own layout takes another version";
            return false;
        }
        if (described.description->HasMember("tableClassID"))
            writer.SetTableClassID(described.pathID, tableClassID);
        // A cut is made in the encoded bytes, which only little-endian files of the class's own layout store.
        if (described.description->HasMember("cutAt") &&
            (bigEndian || scriptType != -1 || stripped || described.animatorForm.olderLayout || firstLayout)) {
            error = path + "cutAt: only the data of a little-endian file's non-script object in its own layout can "
                           "be cut";
            return false;
        }
        if (described.animatorForm.olderLayout) {
            if (!AddAnimatorInOlderLayout(described, writer, path, error))
                return false;
        } else if (versioned) {
            writer.AddObjectInLayout(*described.object, described.pathID,
                                     StoredVersionLayout(*described.object, storedVersion));
        } else if (firstLayout) {
            writer.AddObjectInLayout(*described.object, described.pathID,
                                     AssetBundleFirstLayout(static_cast<AssetBundle&>(*described.object), bigEndian));
        } else if (described.storesEncoded && !bigEndian && scriptType == -1 && !stripped)
            writer.AddObjectWithData(*described.object, described.pathID, described.encoded);
        else
            writer.AddObject(*described.object, described.pathID, scriptType, stripped);
    }
    for (const auto& [reference, instanceID] : references.externalObjects)
        writer.MapExternalObject(instanceID, reference.first, reference.second);
    for (const auto& [reference, instanceID] : references.standIns)
        writer.MapExternalObject(instanceID, reference.first, reference.second);
    return true;
}
} // namespace

namespace {
// The "gi" member's files go with the resources, below the written file's folder.
bool DescribeGIMember(const JsonValue& root, DescribedResources* resources, std::string& error)
{
    const auto gi = root.FindMember("gi");
    if (gi == root.MemberEnd())
        return true;
    if (!resources)
        return DescriptionError(error, "gi.", "needs a file written to a folder");
    DescribedGIFolder folder;
    if (!DescribeGIFolder(gi->value, folder, "gi.", error))
        return false;
    for (gidata::File& file : folder.files)
        resources->folderFiles.emplace_back(folder.folder + "/" + file.name, std::move(file.bytes));
    return true;
}
} // namespace

bool WriteSerializedFileFromJson(const std::string& json, std::vector<uint8_t>& output, std::string& error,
                                 ScriptHost* scripts, DescribedResources* resources)
{
    output.clear();
    if (resources) {
        resources->bytes.clear();
        resources->folderFiles.clear();
    }
    rapidjson::Document document;
    if (!ParseDescriptionJson(json, document, error)) {
        error = "the description is not valid JSON: " + error;
        return false;
    }
    if (!document.IsObject()) {
        error = "the description must be a JSON object";
        return false;
    }
    if (!CheckMembers(document, kFileDescriptionKeys, "", error))
        return false;
    SerializedFileOptions options;
    if (!ReadOptions(document, options, error))
        return false;
    if (!DescribeGIMember(document, resources, error))
        return false;
    SerializedFileWriter writer(options);
    std::vector<DescribedObject> created;
    DescribedReferences references;
    const bool written =
        AddExternals(document, writer, error) && AddScriptTypes(document, writer, error) &&
        DescribeObjects(document, options.bigEndian, writer, created, references, scripts, resources, error) &&
        writer.Write(output, error);
    // Deleting one object may take others with it (a game object its components).
    for (const DescribedObject& described : created)
        if (Object* object = FindObjectInInstanceIDMap(described.instanceID))
            DeleteObject(object);
    DeleteStandIns(references);
    if (!written) {
        output.clear();
        if (resources) {
            resources->bytes.clear();
            resources->folderFiles.clear();
        }
    }
    return written;
}
