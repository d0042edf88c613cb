#pragma once

// The splash's built-in assets, the "splash" member of an object: "logo" on a "TextAsset" stores the logo's
// keyframes and triangles (an abstract hexagon of 28 triangles that flies together from scattered pieces),
// "text" on a "Texture2D" draws the text image below it ("MADE WITH ORBEL", white on clear, 256 x 64 RGBA32).
#include <rapidjson/document.h>

#include <string>

class Object;
struct SplashLogo;

// The logo's figure: 34 keyframes, the last one the assembled hexagon about (25, 80, 0).
SplashLogo MakeSplashLogoFigure();
// path is the object's, ending in "."; errors name "splash" after it.
bool DescribeSplashAsset(const rapidjson::Value& splash, Object& object, const std::string& path, std::string& error);
