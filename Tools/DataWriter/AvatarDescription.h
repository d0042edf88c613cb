#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>

class Avatar;
class Object;
class Transform;

// An avatar in a data description, the "avatar" member of an "Avatar" object. The writer builds a generic avatar
// of a transform hierarchy of the same file (the player never builds one):
//
// "avatar": { "root": { "m_FileID": 0, "m_PathID": 7802 } }      a Transform of this file
//
// The skeleton holds the root and every transform below it, depth first, parents before children, children in
// order (at most 65536). A node's ID is the hash of its path below the root (names joined with "/", the root's
// path ""), its name ID the CRC-32 of its transform's name, its pose (both the skeleton pose and the default pose)
// its transform's local position, rotation and scale. No human, no root-motion bone. The path table holds every
// node's path under its ID.
//
// Bad-data fixtures only: "uncheckedParents": [ -1, 5 ] stores one parent index per node as given, and
// "uncheckedHumanScale": 0 gives the avatar a human over its own nodes (mapping no bone) with that scale as given;
// the load check then refuses what it must.

// Reads the "avatar" member (path names it in errors) into the avatar. objectAt gives this file's object at a
// path ID, null for none.
bool DescribeAvatar(const rapidjson::Value& description, Avatar& avatar,
                    const std::function<Object*(int64_t pathID)>& objectAt, const std::string& path,
                    std::string& error);

// The generic avatar of the hierarchy under root, as described above. False, with the reason, when the hierarchy
// is too large or no block can be had.
bool BuildGenericAvatar(Transform& root, Avatar& avatar, std::string& error);
