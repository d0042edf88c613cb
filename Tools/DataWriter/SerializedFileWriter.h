#pragma once

// Writes live engine objects into a serialized file of a chosen format version and byte order, with or
// without type trees. Object data comes from each class's own transfer routine (the binary writer), trees
// from the tree builder, so the file holds exactly what the player's readers expect.
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialize/SerializedFileFormat.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Object;
class TypeTree;

// The oldest format version written: the first with a stored tree form.
constexpr uint32_t kOldestWrittenSerializedFileVersion = 2;
// A build target the player accepts.
constexpr int32_t kDefaultWrittenBuildTarget = 5;

struct SerializedFileOptions
{
    uint32_t version = kCurrentSerializedFileVersion;
    bool bigEndian = false;
    bool typeTrees = true;
    std::string engineVersion = kExpectedEngineVersion;
    int32_t buildTarget = kDefaultWrittenBuildTarget;
    // Passed to every class routine besides the stored-reference flag (and the byte swap for big-endian files).
    uint32_t transferFlags = 0;
};

// An older layout of an object's class, and how to turn the data its class writes (in the file's byte order, with
// references as stored) into that layout's; false when it cannot.
struct StoredLayout
{
    std::shared_ptr<const TypeTree> tree;
    std::function<bool(dynamic_array<uint8_t>& data)> fromCurrent;
};

// A reference to another serialized file.
struct ExternalFile
{
    std::string path;
    uint32_t guid[4] = {};
    int32_t type = 0;
};

class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(const SerializedFileOptions& options) : m_Options(options) {}

    // The object is written under the path ID; a script type index of -1 names none. The object must live
    // until Write. Script components with a script type are listed under a type of their own (numbered below
    // zero), since each script stores its own layout.
    void AddObject(Object& object, int64_t pathID, int16_t scriptTypeIndex = -1, bool stripped = false);
    // The object's data given as it is to be stored (little-endian, references as they are stored), for data its
    // class's reader would not keep, such as a damaged part a bad-data fixture needs; the layout still comes from
    // the object. Big-endian files refuse it.
    void AddObjectWithData(Object& object, int64_t pathID, std::vector<uint8_t> data);
    // The object stored in an older layout of its class: its data is written by its class's routine and then
    // turned into that layout's. Needs type trees; every object of the class must then store this layout.
    void AddObjectInLayout(Object& object, int64_t pathID, StoredLayout layout);
    // The object table names another class for an object already added (bad-data fixtures): its data and layout
    // stay its own class's.
    void SetTableClassID(int64_t pathID, int16_t classID);
    // Returns the index objects name the script type by. Local file index 0 is this file, otherwise an
    // external's number (from 1).
    int16_t AddScriptType(int32_t localFileIndex, int64_t localID);
    // Returns the external's number, the file ID references into it are stored with.
    int32_t AddExternal(const ExternalFile& external);
    // References to this instance ID are stored as (file ID, path ID): for objects of other files.
    void MapExternalObject(int instanceID, int32_t fileID, int64_t pathID);

    // The whole file; false with the reason in error when the objects cannot be stored in this version.
    // References to objects neither added nor mapped are stored as (0, 0).
    bool Write(std::vector<uint8_t>& output, std::string& error) const;

private:
    struct ObjectEntry
    {
        Object* object;
        int64_t pathID;
        int16_t scriptTypeIndex;
        bool stripped;
        bool hasData = false;
        std::vector<uint8_t> data; // stored as it is when hasData
        StoredLayout layout;       // an older layout when its tree is set
    };
    struct ScriptType
    {
        int32_t localFileIndex;
        int64_t localID;
    };

    bool Check(std::string& error) const;
    int32_t TypeIDOf(const ObjectEntry& entry, int32_t classID) const;

    SerializedFileOptions m_Options;
    std::vector<ObjectEntry> m_Objects;
    std::vector<ScriptType> m_ScriptTypes;
    std::vector<ExternalFile> m_Externals;
    std::map<int, std::pair<int32_t, int64_t>> m_ExternalObjects;
    std::map<int64_t, int16_t> m_TableClassIDs;
};

// Writes the bytes to the path, replacing the file; false with the reason in error.
bool WriteBytesToFile(const std::vector<uint8_t>& bytes, const std::string& path, std::string& error);
