#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Text/Tests/Support/TextComponentFixture.h"

#include <algorithm>
#include <limits>

namespace text_mesh_tests {

class TextMeshTest : public TextComponentTest
{
protected:
    // A text mesh on a new game object. Adding one brings its mesh renderer (given one empty slot here); without
    // it the component goes in directly, as stored scenes may hold it.
    TextMesh* NewTextMesh(const char* text, bool withRenderer)
    {
        GameObject& gameObject = MakePlacedGameObject("Sign", Vector3f(0, 0, 0));
        TextMesh* mesh = nullptr;
        if (withRenderer) {
            mesh = static_cast<TextMesh*>(AddComponentByName(gameObject, "TextMesh"));
            FindComponentOf<MeshRenderer>(gameObject)->SetMaterialCount(1);
        } else {
            mesh = Produce<TextMesh>();
            mesh->Reset();
            gameObject.AddComponentInternal(mesh);
        }
        mesh->SetFont(m_Font);
        mesh->SetText(text);
        return mesh;
    }

    struct Extent
    {
        float minX = std::numeric_limits<float>::max(), maxX = -std::numeric_limits<float>::max();
        float minY = std::numeric_limits<float>::max(), maxY = -std::numeric_limits<float>::max();
    };
    // The extent of the quads of characters [first, last).
    static Extent ExtentOf(Mesh& mesh, int first, int last)
    {
        Extent e;
        auto vertex = mesh.GetVertexBegin();
        for (int i = first * 4; i < last * 4; ++i) {
            const Vector3f& v = vertex[i];
            e.minX = std::min(e.minX, v.x), e.maxX = std::max(e.maxX, v.x);
            e.minY = std::min(e.minY, v.y), e.maxY = std::max(e.maxY, v.y);
        }
        return e;
    }
};

TEST_F(TextMeshTest, OnlyAChangedValueRebuildsTheMesh)
{
    TextMesh* text = NewTextMesh("Hello", false);
    const int built = text->GetRebuildCount();
    text->SetText("Hello");
    text->SetColor(PackedColor32(255, 255, 255, 255));
    text->SetFont(m_Font);
    text->SetCharacterSize(1.0f);
    text->SetAnchor(0);
    EXPECT_EQ(text->GetRebuildCount(), built);
    text->SetText("Hellp");
    EXPECT_EQ(text->GetRebuildCount(), built + 1);
    text->SetColor(PackedColor32(255, 255, 255, 254));
    EXPECT_EQ(text->GetRebuildCount(), built + 2);
    // A stored NaN compares equal to itself by bits.
    text->SetLineSpacing(std::numeric_limits<float>::quiet_NaN());
    text->SetLineSpacing(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(text->GetRebuildCount(), built + 3);
}

TEST_F(TextMeshTest, UpperLeftTextHangsBelowTheOriginScaledByCharacterSizeAndPixelScale)
{
    m_Font->SetPixelScale(0.1f);
    TextMesh* text = NewTextMesh("AB", false);
    Mesh& mesh = *text->GetMesh();
    ASSERT_EQ(mesh.GetVertexCount(), 12u);
    const Extent e = ExtentOf(mesh, 0, 2);
    // The glyph tops sit on the line's top (ascent 12), 14 units tall, 0.1 each.
    EXPECT_NEAR(e.maxY, 0.0f, 1e-5f);
    EXPECT_NEAR(e.minY, -1.4f, 1e-5f);
    EXPECT_NEAR(e.minX, 0.0f, 1e-5f);
    EXPECT_NEAR(e.maxX, 1.8f, 1e-5f);
    // The bounds follow the same matrix.
    EXPECT_NEAR(mesh.GetBounds().GetMax().y, 0.0f, 1e-4f);
    text->SetCharacterSize(2.0f);
    text->SetOffsetZ(0.5f);
    const Extent twice = ExtentOf(*text->GetMesh(), 0, 2);
    EXPECT_NEAR(twice.minY, -2.8f, 1e-5f);
    EXPECT_EQ(text->GetMesh()->GetVertexBegin()[0].z, 0.5f);
}

TEST_F(TextMeshTest, CentreAlignmentUnderAnUpperCentreAnchorCentresEveryLineOnZero)
{
    TextMesh* text = NewTextMesh("ABCD\nAB", false);
    text->SetAnchor(1);
    text->SetAlignment(1);
    const float s = m_Font->GetPixelScale();
    Mesh& mesh = *text->GetMesh();
    // Each line's glyph run spans its advances less the last glyph's 2 units of space.
    const Extent first = ExtentOf(mesh, 0, 4), second = ExtentOf(mesh, 5, 7);
    EXPECT_NEAR((first.minX + first.maxX + 2.0f * s) / 2.0f, 0.0f, 0.5f * s);
    EXPECT_NEAR((second.minX + second.maxX + 2.0f * s) / 2.0f, 0.0f, 0.5f * s);
    EXPECT_GT(first.maxY, second.maxY);
}

TEST_F(TextMeshTest, AnEmptyFirstSlotGetsTheFontsMaterialOnAwakeOrWhenTheRendererComes)
{
    TextMesh* text = NewTextMesh("A", true);
    auto* renderer = FindComponentOf<MeshRenderer>(text->GetGameObject());
    renderer->SetMaterial(PPtr<Material>(), 0);
    text->AwakeAfterLoad(0);
    EXPECT_EQ(renderer->GetMaterials()[0].GetInstanceID(), m_Material->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedMesh().GetInstanceID(), text->GetMesh()->GetInstanceID());

    // Added later: the renderer's arrival gives it the mesh; a slot already filled stays.
    TextMesh* bare = NewTextMesh("B", false);
    Material* own = m_Shader.Make(m_Device, {1});
    auto* later = static_cast<MeshRenderer*>(AddComponentByName(bare->GetGameObject(), "MeshRenderer"));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetCachedMesh().GetInstanceID(), bare->GetMesh()->GetInstanceID());
    later->SetMaterialCount(1);
    later->SetMaterial(PPtr<Material>(own->GetInstanceID()), 0);
    bare->SetupRenderer();
    EXPECT_EQ(later->GetMaterials()[0].GetInstanceID(), own->GetInstanceID());
}

TEST_F(TextMeshTest, WithoutARendererTheMeshIsBuiltAndAFontRebuildLaysEveryTextOutAgain)
{
    TextMesh* text = NewTextMesh("Hi", false);
    EXPECT_GT(text->GetMesh()->GetVertexCount(), 0u);
    const int built = text->GetRebuildCount();
    NotifyTextMeshesOfFontRebuild();
    EXPECT_EQ(text->GetRebuildCount(), built + 1);
    // The owned mesh goes with the component.
    const int meshID = text->GetMesh()->GetInstanceID();
    DestroyObjectWithChecks(text);
    EXPECT_EQ(FindObjectInInstanceIDMap(meshID), nullptr);
}

} // namespace text_mesh_tests
