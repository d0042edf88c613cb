#pragma once

// The meshes the data writer builds, the "shape" member of a "Mesh" object: a shape's name, or an object with the
// name and the shape's settings.
//
// "shape": "icosahedron"   a unit sphere of 20 faces
// "shape": "icosphere"     a unit sphere, the icosahedron subdivided twice (320 faces)
// "shape": "pyramid"       apex at the origin, base -1..1 in x and y at z 1 (a spot light's cone)
// "shape": "cube"          -0.5..0.5 on every axis with face normals
// "shape": "cone"          twelve sides about the y axis: base radius 1 at y 0, apex at y 2
// "shape": { "name": "sphere", "radius": 0.5, "rings": 16, "segments": 24 }
//                          a UV sphere about the origin with normals; the settings shown are the defaults, rings
//                          and segments from 3 to 128 (16-bit indices reach every vertex)
//
// Every shape is one sub-mesh of triangles, wound with its front faces outward. It is built before the object's
// "fields" are laid over it (the name comes from there).
#include <rapidjson/document.h>

#include <string>

class Mesh;

// path is the object's, ending in "."; errors name "shape" after it.
bool DescribeMeshShape(const rapidjson::Value& shape, Mesh& mesh, const std::string& path, std::string& error);
