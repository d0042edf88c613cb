#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

struct DescriptionKeyList;

// Shared by the readers of a description's members. An error is the path of the member at fault (ending in "."
// or empty) followed by what is wrong with it.

// Sets error to path + what; always false.
bool DescriptionError(std::string& error, const std::string& path, const std::string& what);

// False, with the reason, when object is not a JSON object or has a member the list lacks.
bool CheckDescriptionMembers(const rapidjson::Value& object, const DescriptionKeyList& known, const std::string& path,
                             std::string& error);

// A number that a float holds finitely, into out; false otherwise.
bool ReadFiniteFloat(const rapidjson::Value& value, float& out);
// The member name of parent as a list of exactly count such numbers; false otherwise.
bool ReadFiniteFloats(const rapidjson::Value& parent, const char* name, float* out, rapidjson::SizeType count);

// The text member name of parent, if given, into out: text without a zero byte inside (names are hashed and
// compared up to their end). False, with the reason, for anything else.
bool ReadDescriptionText(const rapidjson::Value& parent, const char* name, std::string& out, const std::string& path,
                         std::string& error);

// A reference to an object of the file being written: only "m_FileID" 0 (or none) and an integer "m_PathID", whose
// value goes to pathID. False otherwise (the caller names what was expected).
bool ReadLocalReference(const rapidjson::Value& reference, int64_t& pathID);
