#pragma once

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/FontDescription.h"

#include <rapidjson/document.h>

#include <string>

// DejaVu Sans baked at 16 px (characters 32-126) by the data writer's font code, with its texture, in the object
// model running now (benchmarks start one per run and bake again in each).
inline Font* BakeFont()
{
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Font* baked = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    rapidjson::Document description;
    description.Parse(R"({ "file": "DejaVuSans.ttf", "size": 16, "characters": [32, 126],
                           "texture": { "m_PathID": 1 } })");
    std::string error;
    const bool bakedOk = DescribeFont(
        description, *baked, [texture](int64_t) -> Object* { return texture; }, "", error);
    if (!bakedOk)
        __builtin_trap();
    baked->AwakeAfterLoad(0);
    return baked;
}

// The bake made once per fuzz program.
inline Font* BakedFont()
{
    static Font* font = BakeFont();
    return font;
}
