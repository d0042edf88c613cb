#include "Runtime/UI/Tests/Support/UIFixture.h"

// Canvas renderers: which bits each change queues, and what the sync copies into the elements and the totals.
namespace {
class CanvasRendererTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_Top = &MakeUI("Top", nullptr, "Canvas");
        m_Image = &MakeUI("Image", m_Top, "CanvasRenderer");
        Rebuild();
    }

    Canvas& TheCanvas() { return CanvasOf(*m_Top); }
    CanvasRenderer& Renderer() { return RendererOf(*m_Image); }
    CanvasRenderData& Data() { return TheCanvas().GetRenderData(); }
    CanvasRenderElement& Element() { return *Data().ElementOf(Renderer().GetMainHandle()); }
    void Rebuild()
    {
        TheCanvas().RebuildRenderData();
        Sync();
    }
    void Sync() { CanvasManager::SyncDirtyRenderers(TheCanvas()); }

    GameObject* m_Top = nullptr;
    GameObject* m_Image = nullptr;
};

TEST_F(CanvasRendererTest, AnEqualColourStillQueuesAColourCopy)
{
    Renderer().SetColor(ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(Renderer().GetDirtyFlags(), kRendererColorChange);
    EXPECT_EQ(Renderer().m_QueuedIn, &TheCanvas());
    Renderer().SetColor(ColorRGBAf(1, 0, 0, 1));
    Data().dirty = 0;
    Sync();
    EXPECT_EQ(Element().color, ColorRGBAf(1, 0, 0, 1));
    EXPECT_TRUE(Data().IsDirty(kCanvasGeometryDirty));
    EXPECT_EQ(TheCanvas().GetPendingRenderers().size(), 0u);
}

TEST_F(CanvasRendererTest, TheMaterialCountIsTheSmallestOfMaterialsSubMeshesAndEight)
{
    struct Case
    {
        int materials;
        std::vector<uint32_t> subMeshes;
        int expected;
    };
    const Case cases[] = {{2, {3, 3, 3}, 2}, {10, {3, 3, 3}, 3}, {10, std::vector<uint32_t>(9, 1), 8}, {0, {3}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.materials);
        ReportCapture quiet;
        Renderer().SetMesh(&MakeMesh(c.subMeshes));
        Renderer().SetMaterialCount(c.materials);
        Sync();
        EXPECT_EQ(Element().materialCount, c.expected);
    }
}

TEST_F(CanvasRendererTest, MaterialListSizesFromScriptsStayWithinTheCap)
{
    for (const auto& [asked, kept] : {std::pair{-5, 0},
                                      {3, 3},
                                      {kMaxCanvasMaterialListSize + 1, kMaxCanvasMaterialListSize},
                                      {2147483647, kMaxCanvasMaterialListSize}}) {
        Renderer().SetMaterialCount(asked);
        Renderer().SetPopMaterialCount(asked);
        EXPECT_EQ(Renderer().GetMaterialCount(), kept) << asked;
        EXPECT_EQ(Renderer().GetPopMaterialCount(), kept) << asked;
    }
}

TEST_F(CanvasRendererTest, AMaterialIndexOutOfBoundsIsReportedAndChangesNothing)
{
    Renderer().SetMaterialCount(2);
    Sync();
    ReportCapture capture;
    EXPECT_FALSE(Renderer().SetMaterial(nullptr, 5));
    EXPECT_FALSE(Renderer().SetMaterial(nullptr, -1));
    EXPECT_TRUE(capture.Contains("Failed setting material. Index is out of bounds."));
    EXPECT_EQ(Renderer().GetMaterialCount(), 2);
    EXPECT_EQ(Renderer().GetDirtyFlags(), 0);
    EXPECT_EQ(Renderer().GetMaterial(5), nullptr);
    EXPECT_FALSE(Renderer().SetMaterial(nullptr, 1)) << "null over null is no change";
}

TEST_F(CanvasRendererTest, OnlyTheFirstEightSubMeshesCountAndPopAndCullChangeTheTotals)
{
    {
        ReportCapture capture;
        Renderer().SetMesh(&MakeMesh(std::vector<uint32_t>(9, 10)));
        EXPECT_TRUE(capture.Contains("Mesh has more than the 8 submeshes. Extra submeshes will be ignored."));
    }
    EXPECT_EQ(Renderer().GetDirtyFlags(), kRendererMeshChange);
    Sync();
    EXPECT_EQ(Data().vertexTotal, 80);
    EXPECT_EQ(Data().indexTotal, 160);

    Renderer().SetHasPopInstruction(true);
    EXPECT_TRUE(Data().IsDirty(kCanvasElementsDirty));
    Rebuild();
    EXPECT_EQ(Data().vertexTotal, 160) << "a pop instruction doubles the counts";
    Renderer().SetCull(true);
    EXPECT_EQ(Renderer().GetDirtyFlags(), kRendererCullChange);
    Sync();
    EXPECT_EQ(Data().vertexTotal, 0);
    EXPECT_EQ(Data().indexTotal, 0);
    EXPECT_TRUE(Element().cull);
    Renderer().SetCull(false);
    Sync();
    EXPECT_EQ(Data().vertexTotal, 160);
}

TEST_F(CanvasRendererTest, ClearKeepsThePopMaterialsAndTheClipRectangle)
{
    Renderer().SetPopMaterialCount(3);
    Renderer().EnableRectClipping(Rectf(1, 2, 3, 4));
    Renderer().SetColor(ColorRGBAf(0, 1, 0, 1));
    Renderer().SetMaterialCount(2);
    Sync();
    Renderer().Clear();
    EXPECT_EQ(Renderer().GetPopMaterialCount(), 3);
    EXPECT_TRUE(Renderer().GetHasRectClipping());
    EXPECT_EQ(Renderer().GetMaterialCount(), 0);
    EXPECT_EQ(Renderer().GetColor(), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(Renderer().GetDirtyFlags() & kRendererClearChange, kRendererClearChange);
    Sync();
    EXPECT_EQ(Element().clipRect[2], 3);
    EXPECT_TRUE(Element().hasRectClipping);
    EXPECT_EQ(Element().color, ColorRGBAf(1, 1, 1, 1));
}

TEST_F(CanvasRendererTest, MovingWithTheCanvasSetsFewerBitsThanMovingItself)
{
    m_Image->QueryTransform()->SetLocalPosition(Vector3f(5, 6, 0));
    EXPECT_EQ(Renderer().GetDirtyFlags(), kRendererTransformChange);
    Sync();
    EXPECT_EQ(Element().localToCanvas.GetPosition(), Vector3f(5, 6, 0));

    m_Top->QueryTransform()->SetLocalPosition(Vector3f(100, 0, 0));
    EXPECT_EQ(Renderer().GetDirtyFlags(), kRendererMovedWithCanvas);
    EXPECT_TRUE(Renderer().HasMoved());
    Sync();
    EXPECT_FALSE(Renderer().HasMoved());
}

TEST_F(CanvasRendererTest, ChangesOnAnInactiveObjectWaitForTheNextQueueing)
{
    m_Image->SetActive(false);
    Renderer().SetColor(ColorRGBAf(0, 0, 1, 1));
    Sync();
    EXPECT_EQ(Renderer().GetDirtyFlags(), kRendererColorChange) << "kept pending";
    m_Image->SetActive(true);
    Renderer().SetCull(true);
    Sync();
    EXPECT_EQ(Element().color, ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(Renderer().GetDirtyFlags(), 0);
}

TEST_F(CanvasRendererTest, ADestroyedRendererLeavesThePendingListAndItsElement)
{
    Mesh& mesh = MakeMesh({6});
    Renderer().SetMesh(&mesh);
    Sync();
    const int held = mesh.GetSharedData().GetRefCount();
    Renderer().SetColor(ColorRGBAf(0, 0, 0, 1));
    ASSERT_EQ(TheCanvas().GetPendingRenderers().size(), 1u);
    DestroyObjectWithChecks(&Renderer());
    EXPECT_EQ(TheCanvas().GetPendingRenderers().size(), 0u);
    EXPECT_EQ(Data().elementPointers[0], nullptr);
    EXPECT_EQ(mesh.GetSharedData().GetRefCount(), held - 2) << "the element's and the renderer's references";
    Sync();
}
} // namespace
