#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Shaders/ShaderNameMap.h"

#include <gtest/gtest.h>

namespace {

TEST(LegacyShaderNames, MapOldNamesOnly)
{
    struct Case
    {
        const char* name;
        const char* current;
    };
    const Case cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
        {" Glossy", "Legacy Shaders/Specular"},
        {"Glossy", nullptr},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {"diffuse", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const char* current = LegacyShaderName(c.name);
        if (c.current)
            EXPECT_STREQ(current, c.current) << c.name;
        else
            EXPECT_EQ(current, nullptr) << c.name;
    }
}

class ShaderNameLookup : public ObjectModelTest
{
protected:
    Object* Add(const char* name, int hideFlags = 0)
    {
        Object* object = Produce<EditorExtension>();
        object->SetHideFlags(hideFlags);
        m_Map.Add(object->GetInstanceID(), name);
        return object;
    }

    // The two objects in the order the map keeps them (by instance ID).
    static std::pair<Object*, Object*> Ordered(Object* a, Object* b)
    {
        return a->GetInstanceID() < b->GetInstanceID() ? std::make_pair(a, b) : std::make_pair(b, a);
    }

    NameToObjectMap m_Map;
};

TEST_F(ShaderNameLookup, FindsByNameThenByLegacyName)
{
    Object* diffuse = Add("Legacy Shaders/Diffuse");
    Object* specular = Add("Legacy Shaders/Specular");
    m_Map.RebuildNameIndex();
    EXPECT_EQ(m_Map.FindShader("Legacy Shaders/Diffuse"), diffuse);
    EXPECT_EQ(m_Map.FindShader("Diffuse"), diffuse);
    EXPECT_EQ(m_Map.FindShader(" Glossy"), specular);
    EXPECT_EQ(m_Map.FindShader("Glossy"), nullptr);

    // An own shader of the old name comes first.
    Object* own = Add("Diffuse");
    m_Map.RebuildNameIndex();
    EXPECT_EQ(m_Map.FindShader("Diffuse"), own);
}

TEST_F(ShaderNameLookup, VisibleShaderWinsOverHiddenOne)
{
    for (const bool hiddenFirst : {true, false}) {
        NameToObjectMap map;
        auto [first, second] = Ordered(Produce<EditorExtension>(), Produce<EditorExtension>());
        (hiddenFirst ? first : second)->SetHideFlags(61);
        map.Add(first->GetInstanceID(), "X");
        map.Add(second->GetInstanceID(), "X");
        map.RebuildNameIndex();
        EXPECT_EQ(map.FindShader("X"), hiddenFirst ? second : first) << hiddenFirst;
    }
    NameToObjectMap plain;
    auto [earlier, later] = Ordered(Produce<EditorExtension>(), Produce<EditorExtension>());
    plain.Add(earlier->GetInstanceID(), "Y");
    plain.Add(later->GetInstanceID(), "Y");
    plain.RebuildNameIndex();
    EXPECT_EQ(plain.FindShader("Y"), later);
}

TEST_F(ShaderNameLookup, UnresolvedEntriesAreSkipped)
{
    m_Map.Add(123456, "Gone");
    Object* present = Add("Gone");
    m_Map.RebuildNameIndex();
    EXPECT_EQ(m_Map.FindShader("Gone"), present);

    NameToObjectMap empty;
    empty.RebuildNameIndex();
    EXPECT_EQ(empty.FindShader("Diffuse"), nullptr);
}

} // namespace
