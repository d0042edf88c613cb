// Reads a billboard asset (stored at version 2, or at version 1 with its rotated flags) or a billboard renderer
// (the first two bytes choose) from arbitrary bytes in both byte orders, then takes the asset's shader values and
// bounds and flushes a batch of its instances, with those of a well-formed asset between them, on the recording
// device. No stored outline may make a draw index past the vertices it wrote.
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordingDeviceFuzzSupport.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Renderers/Billboards/BillboardBatch.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/Tests/Support/LegacySpriteLayouts.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace {
void RegisterBillboardClasses()
{
    RegisterRendererClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterBillboardClassCallbacks();
}

BillboardAsset& QuadAssetOnce()
{
    static BillboardAsset* asset = [] {
        auto* made = static_cast<BillboardAsset*>(
            ProduceObject(BillboardAsset::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        BillboardData& data = made->GetWritableData();
        const Vector2f corners[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
        const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
        data.vertices.assign(corners, corners + 4);
        data.indices.assign(indices, indices + 6);
        data.imageTexCoords.push_back(Vector4f(0, 0, 1, 1));
        made->SetWidth(1);
        made->SetHeight(1);
        return made;
    }();
    return *asset;
}

void CheckDraws()
{
    RecordingGfxDevice& device = QuietRecordingDeviceOnce();
    for (const RecordingGfxDevice::DrawRecord& draw : device.draws)
        for (uint16_t index : device.DrawnIndices(draw))
            if (draw.ranges.empty() || index >= draw.ranges[0].vertexCount)
                __builtin_trap();
    device.draws.clear();
}

void ExerciseAsset(BillboardAsset& asset)
{
    asset.AwakeAfterLoad(kAwakeCreatedByCode);
    asset.GetBounds();
    ShaderPropertySheet sheet(kMemTempAlloc);
    Billboard::SetShaderProperties(sheet, asset.GetData());
    QuietRecordingDeviceOnce().ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    Billboard::DrawSingle(nullptr, asset.GetData(), 1, 1, 0, 0);
    Billboard::BeginBatch(4);
    for (int i = 0; i < 4; ++i)
        Billboard::AddInstance(i % 2 ? QuadAssetOnce().GetData() : asset.GetData(), float(i), 0, 0, 1, 1, 0, 0);
    Billboard::FlushBatch(nullptr);
    CheckDraws();
}

void ExerciseRenderer(BillboardRenderer& renderer)
{
    renderer.AwakeAfterLoad(kAwakeCreatedByCode);
    renderer.SetBillboard(PPtr<BillboardAsset>(&QuadAssetOnce()));
    renderer.RefreshTransformInfoIfDirty();
    QuietRecordingDeviceOnce().ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    ShaderPassContext context;
    renderer.Render(0, nullptr, context);
    BatchInstance instances[2];
    for (BatchInstance& instance : instances) {
        instance.worldMatrix.SetIdentity();
        instance.source = &renderer;
    }
    RenderBatchData batch;
    batch.instances = instances;
    batch.count = 2;
    renderer.RenderBatch(batch, context);
    CheckDraws();
    renderer.SetBillboard(PPtr<BillboardAsset>());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterBillboardClasses);
    QuietRecordingDeviceOnce();
    FuzzInput input(data, size);
    if (input.TakeFlag()) {
        ReadObjectInBothByteOrders<BillboardRenderer>(BillboardRenderer::kClassID, input.Rest(), input.RestSize(),
                                                      ExerciseRenderer);
        return 0;
    }
    ReadObjectInBothByteOrders<BillboardAsset>(BillboardAsset::kClassID, input.Rest(), input.RestSize(), ExerciseAsset,
                                               [](BillboardAsset& asset, const dynamic_array<uint8_t>& buffer) {
                                                   static const TypeTree legacy =
                                                       legacy_sprite_layouts::LegacyBillboardTree();
                                                   TypeTree current;
                                                   GenerateTypeTree(asset, current);
                                                   for (const TypeTree* tree :
                                                        {static_cast<const TypeTree*>(&current), &legacy}) {
                                                       ReadObjectWithTypeTree(asset, *tree, buffer);
                                                       ExerciseAsset(asset);
                                                   }
                                               });
    return 0;
}
