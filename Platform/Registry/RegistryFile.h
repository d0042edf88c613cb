#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// One product's keys and values as stored: "OrbelReg", version 1, the record count, the records and a CRC-32
// of everything before it. A record is a subkey path below the product key, then a value name (or the
// key-only mark: the key exists, possibly without values), its type and data; lengths are little-endian 32-bit.
// The file is outside input: it is capped and every length is checked before use.

struct RegistryRecord
{
    EngineString subkey;
    bool keyOnly = false;
    EngineString name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};
using RegistryRecords = std::vector<RegistryRecord>;

constexpr size_t kMaxRegistryFileSize = 16u * 1024u * 1024u;
constexpr uint32_t kRegistryFileVersion = 1;

std::vector<uint8_t> SerializeRegistryRecords(const RegistryRecords& records);
// False with the reason when the bytes are not a whole, intact file.
bool ParseRegistryRecords(const uint8_t* bytes, size_t size, RegistryRecords& records, EngineString& reason);

// "<folder>/Registry/<company>/<product>.reg", both names lower-cased and made strict file names; empty when
// a name is empty.
EngineString GetRegistryFilePath(const EngineString& folder, const EngineString& company,
                                 const EngineString& product);
// "<folder>/Registry/<company>.reg": the values of the company key itself; empty when the name is empty.
EngineString GetRegistryCompanyFilePath(const EngineString& folder, const EngineString& company);

enum class RegistryFileState
{
    kAbsent,
    kRead,
    kDamaged, // reported as "Registry file '<path>' is damaged: <reason>"; the records are empty
};
RegistryFileState ReadRegistryFile(const EngineString& path, RegistryRecords& records);

// Locks "<path>.lock", rereads the file and hands its records to change; when change answers true they are
// written to "<path>.tmp" (0600), flushed and renamed over the file, and the folder is flushed. A damaged
// file is first renamed "<path>.damaged". False when the file could not be written.
bool ModifyRegistryFile(const EngineString& path, const std::function<bool(RegistryRecords&)>& change);
// Under the same lock; false when there was no file.
bool RemoveRegistryFile(const EngineString& path);
