#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

class ImageBuffer;
class Material;
class RenderSettings;

// The skybox seen from the origin as the six faces of a cube (+X, -X, +Y, -Y, +Z, -Z), rendered through the
// graphics device: what the GI sky and the ambient probe are made from.

// Faces larger than this are refused (the read-back image is sized by it).
constexpr int kMaxSkyboxFaceSize = 1024;

// The pass of a six-sided skybox (one pass a face: 0 +Z, 1 -Z, 2 +X, 3 -X, 4 +Y, 5 -Y) that cube face f shows;
// -1 outside 0..5.
int SkyboxPassForCubeFace(int face);

// The direction towards the settings' sun: its world matrix applied to (0, 0, -1), or (0, 0, -1) without a sun.
Vector3f GetDirectionTowardsSun(const RenderSettings* settings);

// Receives each face's read-back image (face size square, top row first; 8-bit ARGB or float ARGB) in face order.
using SkyboxFaceVisitor = void (*)(const ImageBuffer& image, int face, void* userData);

// Renders the material into an r x r temporary render texture once per face (90-degree views from the origin;
// a six-sided skybox draws one pass per face, any other material the whole sky) and hands each face to the
// visitor. Begins and ends a device frame when none is in progress and puts back what it changes on the device.
// False, before any face is visited, when the device cannot render into textures or cannot render now, or no
// render texture can be had; false too when a read-back fails (the faces visited so far stand). floatReadback,
// when given, tells whether the faces came back as floats (a half-float target).
bool RenderSkyboxFaces(Material& material, int faceSize, SkyboxFaceVisitor visit, void* userData,
                       bool* floatReadback = nullptr);
