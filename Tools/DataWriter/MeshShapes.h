#pragma once

// The built-in meshes the render loops load by name, the "shape" member of a "Mesh" object:
//
// "shape": "icosahedron"   a unit sphere of 20 faces
// "shape": "icosphere"     a unit sphere, the icosahedron subdivided twice (320 faces)
// "shape": "pyramid"       apex at the origin, base -1..1 in x and y at z 1 (a spot light's cone)
// "shape": "cube"          -0.5..0.5 on every axis with face normals
//
// The shape is built before the object's "fields" are laid over it (the name comes from there).
#include <rapidjson/document.h>

#include <string>

class Mesh;

bool DescribeMeshShape(const rapidjson::Value& shape, Mesh& mesh, const std::string& path, std::string& error);
