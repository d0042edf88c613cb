#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/UI/Tests/Support/UIFixture.h"

#include <atomic>

// The element walk: renderer elements in depth-first order, pop elements after the subtree, one marker per nested
// canvas, depth numbering across nested canvases, and the null entries renderers leave behind.
namespace {
using CanvasElementTest = UITest;

TEST_F(CanvasElementTest, APopElementFollowsTheRenderersSubtree)
{
    GameObject& canvasObject = MakeUI("Canvas", nullptr, "Canvas");
    GameObject& a = MakeUI("A", &canvasObject, "CanvasRenderer");
    GameObject& b = MakeUI("B", &a, "CanvasRenderer");
    GameObject& c = MakeUI("C", &a, "CanvasRenderer");
    GameObject& d = MakeUI("D", &canvasObject, "CanvasRenderer");
    RendererOf(a).SetHasPopInstruction(true);
    Canvas& canvas = CanvasOf(canvasObject);
    canvas.RebuildRenderData();

    const std::vector<CanvasRenderer*> all{&RendererOf(a), &RendererOf(b), &RendererOf(c), &RendererOf(d)};
    EXPECT_EQ(Layout(canvas, all), "A B C A/pop D");
    EXPECT_EQ(RendererOf(a).GetAbsoluteDepth(), 0);
    EXPECT_EQ(RendererOf(c).GetAbsoluteDepth(), 2);
    EXPECT_EQ(RendererOf(a).GetPopHandle().absoluteDepth, 3);
    EXPECT_EQ(RendererOf(d).GetAbsoluteDepth(), 4);
    EXPECT_EQ(RendererOf(d).GetRelativeDepth(), 4);
    EXPECT_FALSE(canvas.GetRenderData().IsDirty(kCanvasElementsDirty));
    EXPECT_TRUE(canvas.GetRenderData().IsDirty(kCanvasGeometryDirty));

    // Registration queued every renderer with every bit but 0x400; the sync copies the element indices.
    EXPECT_EQ(RendererOf(b).GetDirtyFlags(), kRendererNewElement);
    CanvasManager::SyncDirtyRenderers(canvas);
    EXPECT_EQ(RendererOf(b).GetDirtyFlags(), 0);
    EXPECT_EQ(canvas.GetRenderData().elements[3].elementIndex, 3);
}

TEST_F(CanvasElementTest, ANestedCanvasGetsOneMarkerWhereTheWalkFirstMeetsItsRenderers)
{
    GameObject& top = MakeUI("Top", nullptr, "Canvas");
    GameObject& nested = MakeUI("Nested", &top, "Canvas");
    GameObject& image1 = MakeUI("Image1", &nested, "CanvasRenderer");
    GameObject& image2 = MakeUI("Image2", &nested, "CanvasRenderer");
    const std::vector<CanvasRenderer*> images{&RendererOf(image1), &RendererOf(image2)};

    CanvasOf(nested).RebuildRenderData();
    CanvasOf(top).RebuildRenderData();
    EXPECT_EQ(Layout(CanvasOf(top), images), "marker");
    EXPECT_EQ(Layout(CanvasOf(nested), images), "Image1 Image2");
    EXPECT_EQ(CanvasOf(nested).GetHierarchyOrder(), 0);
    EXPECT_EQ(RendererOf(image1).GetAbsoluteDepth(), 0);
    EXPECT_EQ(RendererOf(image2).GetAbsoluteDepth(), 1);
}

TEST_F(CanvasElementTest, DepthNumberingRunsThroughNestedCanvasesAndSkipsRemovedRenderers)
{
    GameObject& top = MakeUI("Top", nullptr, "Canvas");
    GameObject& a = MakeUI("A", &top, "CanvasRenderer");
    GameObject& b = MakeUI("B", &top, "CanvasRenderer");
    GameObject& nested = MakeUI("Nested", &top, "Canvas");
    GameObject& y = MakeUI("Y", &nested, "CanvasRenderer");
    GameObject& z = MakeUI("Z", &top, "CanvasRenderer");
    CanvasOf(nested).RebuildRenderData();
    CanvasOf(top).RebuildRenderData();
    EXPECT_EQ(Layout(CanvasOf(top), {&RendererOf(a), &RendererOf(b), &RendererOf(z)}), "A B marker Z");
    EXPECT_EQ(RendererOf(y).GetAbsoluteDepth(), 2);
    EXPECT_EQ(RendererOf(z).GetAbsoluteDepth(), 3);

    // B leaves: its entry becomes null and the element list is to be rebuilt.
    DestroyObjectWithChecks(&RendererOf(b));
    CanvasRenderData& data = CanvasOf(top).GetRenderData();
    ASSERT_EQ(data.elementPointers.size(), 3u);
    EXPECT_EQ(data.elementPointers[1], nullptr);
    EXPECT_TRUE(data.IsDirty(kCanvasElementsDirty));
    // The nested canvas's rebuild numbers from the sorting root, past the null entry.
    CanvasOf(nested).RebuildRenderData();
    EXPECT_EQ(RendererOf(a).GetAbsoluteDepth(), 0);
    EXPECT_EQ(RendererOf(y).GetAbsoluteDepth(), 1);
    EXPECT_EQ(RendererOf(z).GetAbsoluteDepth(), 2);
}

TEST_F(CanvasElementTest, RenderersBelowADisabledCanvasOrOnInactiveObjectsGetNoElement)
{
    GameObject& top = MakeUI("Top", nullptr, "Canvas");
    GameObject& inner = MakeUI("Inner", &top, "Canvas");
    GameObject& hidden = MakeUI("Hidden", &inner, "CanvasRenderer");
    GameObject& off = MakeUI("Off", &top, "CanvasRenderer");
    off.SetActive(false);
    CanvasOf(inner).SetEnabled(false);
    CanvasOf(top).RebuildRenderData();
    EXPECT_EQ(Layout(CanvasOf(top), {&RendererOf(hidden), &RendererOf(off)}), "");

    // Activating queues nothing until the next rebuild registers it.
    off.SetActive(true);
    EXPECT_EQ(RendererOf(off).m_QueuedIn, nullptr);
    CanvasOf(top).RebuildRenderData();
    EXPECT_EQ(Layout(CanvasOf(top), {&RendererOf(hidden), &RendererOf(off)}), "Off");
}

TEST_F(CanvasElementTest, ADestroyedCanvasTakesItsElementsMeshReferencesWithIt)
{
    GameObject& top = MakeUI("Top", nullptr, "Canvas");
    GameObject& image = MakeUI("Image", &top, "CanvasRenderer");
    Mesh& mesh = MakeMesh({4});
    RendererOf(image).SetMesh(&mesh);
    CanvasOf(top).RebuildRenderData();
    CanvasManager::SyncDirtyRenderers(CanvasOf(top));
    const int held = mesh.GetSharedData().GetRefCount();
    EXPECT_EQ(CanvasOf(top).GetRenderData().elements[0].meshData, &mesh.GetSharedData());
    EXPECT_EQ(CanvasOf(top).GetRenderData().vertexTotal, 4);

    DestroyObjectWithChecks(&CanvasOf(top));
    EXPECT_EQ(mesh.GetSharedData().GetRefCount(), held - 1);
    EXPECT_EQ(RendererOf(image).GetMainHandle().renderData, nullptr);
    EXPECT_EQ(RendererOf(image).GetRelativeDepth(), -1);
    // Changes without a canvas stay pending and queue nowhere.
    RendererOf(image).SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(RendererOf(image).m_QueuedIn, nullptr);
}
} // namespace

namespace {
// Wholesale deletion frees objects in any order, game objects before their components included: canvases and
// renderers undo their links without touching a game object (the address build sees any touch).
TEST_F(CanvasElementTest, WholesaleDeletionTouchesNoFreedGameObject)
{
    for (const bool rendererFirst : {true, false}) {
        SCOPED_TRACE(rendererFirst ? "renderer first" : "canvas first");
        GameObject& top = MakeUI("Top", nullptr, "Canvas");
        GameObject& image = MakeUI("Image", &top, "CanvasRenderer");
        Mesh& mesh = MakeMesh({4});
        RendererOf(image).SetMesh(&mesh);
        CanvasOf(top).RebuildRenderData();
        RendererOf(image).SetColor(ColorRGBAf(1, 0, 0, 1));
        ASSERT_EQ(RendererOf(image).m_QueuedIn, &CanvasOf(top));
        Object* canvas = &CanvasOf(top);
        Object* renderer = &RendererOf(image);
        Object* topTransform = top.QueryTransform();
        Object* imageTransform = image.QueryTransform();
        DeleteObjectKeepFileRecord(&top);
        DeleteObjectKeepFileRecord(&image);
        for (Object* object :
             rendererFirst ? std::vector<Object*>{renderer, canvas} : std::vector<Object*>{canvas, renderer})
            DeleteObjectKeepFileRecord(object);
        DeleteObjectKeepFileRecord(topTransform);
        DeleteObjectKeepFileRecord(imageTransform);
        EXPECT_TRUE(Manager().GetRootCanvases().empty());
        DestroyObjectWithChecks(&mesh);
    }
}
} // namespace

namespace {
// Canvases and renderers the deletion thread destroyed, and how many of them were still linked to anything.
struct DestroyedOnWorker
{
    std::atomic<int> canvases{0};
    std::atomic<int> renderers{0};
    std::atomic<int> linked{0};

    static void Observe(void* userData, Object* const* slots, int count)
    {
        auto* seen = static_cast<DestroyedOnWorker*>(userData);
        for (int index = 0; index < count; ++index) {
            Object* object = slots[index];
            if (object && object->GetClassID() == Canvas::kClassID) {
                ++seen->canvases;
                seen->linked += static_cast<Canvas*>(object)->IsLinked();
            } else if (object && object->GetClassID() == CanvasRenderer::kClassID) {
                ++seen->renderers;
                seen->linked += static_cast<CanvasRenderer*>(object)->IsLinked();
            }
        }
    }
};

// Batches are destroyed on the deletion thread while the main thread prepares the next one and keeps using the
// canvases that stay: every link to the deleted ones must be undone on the main thread (the address build sees
// any late touch).
TEST_F(CanvasElementTest, BatchDeletionUnlinksOnTheMainThreadWhileTheWorkerDestroys)
{
    GameObject& stay = MakeUI("Stay", nullptr, "Canvas");
    GameObject& kept = MakeUI("Kept", &stay, "CanvasRenderer");
    GameObject& top = MakeUI("Top", nullptr, "Canvas");
    GameObject& inner = MakeUI("Inner", &top, "Canvas");
    GameObject& image = MakeUI("Image", &inner, "CanvasRenderer");
    GameObject& direct = MakeUI("Direct", &top, "CanvasRenderer");
    CanvasOf(stay).SetRenderMode(kCanvasScreenSpaceOverlay);
    CanvasOf(stay).SetSortingOrder(5);
    CanvasOf(top).SetRenderMode(kCanvasScreenSpaceOverlay);
    CanvasOf(top).SetSortingOrder(1);
    ASSERT_EQ(CanvasOf(inner).GetParentCanvas(), &CanvasOf(top));
    for (GameObject* canvas : {&inner, &top, &stay})
        CanvasOf(*canvas).RebuildRenderData();
    RendererOf(image).SetColor(ColorRGBAf(1, 0, 0, 1));
    RendererOf(direct).SetColor(ColorRGBAf(0, 1, 0, 1));
    ASSERT_EQ(RendererOf(direct).m_QueuedIn, &CanvasOf(top));
    ASSERT_EQ(Manager().GetRootCanvases().size(), 2u);
    const std::vector<int> firstBatch = {RendererOf(image).GetInstanceID(), CanvasOf(top).GetInstanceID()};
    const std::vector<int> secondBatch = {CanvasOf(inner).GetInstanceID(), RendererOf(direct).GetInstanceID()};
    // Wholesale unloading may free game objects before their components: those go first, here at once.
    std::vector<Object*> transforms;
    for (GameObject* gameObject : {&image, &direct, &inner, &top}) {
        transforms.push_back(gameObject->QueryTransform());
        DeleteObjectKeepFileRecord(gameObject);
    }
    for (Object* transform : transforms)
        DeleteObjectKeepFileRecord(transform);

    const auto useTheSurvivors = [&] {
        RendererOf(kept).SetColor(ColorRGBAf(0, 0, 1, 1));
        CanvasOf(stay).RebuildRenderData();
        Manager().SortRootCanvases();
        CanvasManager::SyncDirtyRenderers(CanvasOf(stay));
    };
    DestroyedOnWorker seen;
    SetDeleteBatchObserver(&DestroyedOnWorker::Observe, &seen);
    StartBatchDeleteWorker();
    DeleteObjectsInBatches(firstBatch.data(), static_cast<int>(firstBatch.size()));
    useTheSurvivors();
    DeleteObjectsInBatches(secondBatch.data(), static_cast<int>(secondBatch.size()));
    useTheSurvivors();
    GameObject& late = MakeUI("Late", nullptr, "Canvas");
    StopBatchDeleteWorker();
    SetDeleteBatchObserver(nullptr, nullptr);

    EXPECT_EQ(seen.canvases.load(), 2);
    EXPECT_EQ(seen.renderers.load(), 2);
    EXPECT_EQ(seen.linked.load(), 0);
    const dynamic_array<Canvas*>& roots = Manager().GetRootCanvases();
    EXPECT_EQ(std::vector<Canvas*>(roots.begin(), roots.end()),
              (std::vector<Canvas*>{&CanvasOf(stay), &CanvasOf(late)}));
    EXPECT_TRUE(CanvasOf(stay).GetChildCanvases().empty());
    EXPECT_EQ(Layout(CanvasOf(stay), {&RendererOf(kept)}), "Kept");
    EXPECT_TRUE(CanvasOf(stay).GetPendingRenderers().empty());
}
} // namespace
