#pragma once

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <functional>
#include <string>
#include <vector>

// A named asset holding one module, transferred as the particle system does it: the module, then its
// consistency check, in every mode.
template <typename Module> class StoredModuleAsset : public NamedObject
{
public:
    using ModuleType = Module;
    StoredModuleAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(module, "m_Module");
        module.CheckConsistency();
    }

    Module module;
};

// A module written in its older layout 1: the current fields plus whatever the older one kept.
template <typename Module> struct OlderLayoutModule : Module
{
    static const char* GetTypeString() { return Module::GetTypeString(); }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Module::Transfer(transfer);
        if constexpr (std::is_same_v<Module, InitialModule>)
            transfer.Transfer(this->inheritVelocity, "inheritVelocity");
        transfer.SetVersion(1);
    }
};

// The older EmissionModule stored one count per burst.
struct OlderEmissionModule : EmissionModule
{
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TransferEnabled(transfer);
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(rate, "rate");
        for (int index = 0; index < kMaxBursts; ++index)
            transfer.Transfer(cnt[index], kCountNames[index]);
        for (int index = 0; index < kMaxBursts; ++index)
            transfer.Transfer(time[index], kTimeNames[index]);
        transfer.Transfer(m_BurstCount, "m_BurstCount");
        transfer.Align();
    }
};

// Class IDs free in the particle tests and below the registry's limit.
#define STORED_MODULE_ASSET(Name, Module, ID)                                                                          \
    class Name : public StoredModuleAsset<Module>                                                                      \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr int kClassID = ID;                                                                            \
        Name(int label, ObjectCreationMode mode) : StoredModuleAsset<Module>(label, mode) {}                           \
        int GetClassIDVirtual() const override { return kClassID; }                                                    \
        DECLARE_OBJECT_TRANSFER_SLOTS                                                                                  \
        static void RegisterClass() { RegisterDerivedClass<Name, NamedObject>(#Name, false); }                         \
    };                                                                                                                 \
    IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(Name)

STORED_MODULE_ASSET(StoredInitialModule, InitialModule, 302)
STORED_MODULE_ASSET(StoredShapeModule, ShapeModule, 303)
STORED_MODULE_ASSET(StoredEmissionModule, EmissionModule, 304)
STORED_MODULE_ASSET(StoredVelocityModule, VelocityModule, 305)
STORED_MODULE_ASSET(StoredClampVelocityModule, ClampVelocityModule, 306)
STORED_MODULE_ASSET(StoredForceModule, ForceModule, 307)
STORED_MODULE_ASSET(StoredExternalForcesModule, ExternalForcesModule, 308)
STORED_MODULE_ASSET(StoredInheritVelocityModule, InheritVelocityModule, 309)
STORED_MODULE_ASSET(StoredOlderInitialModule, OlderLayoutModule<InitialModule>, 314)
STORED_MODULE_ASSET(StoredOlderShapeModule, OlderLayoutModule<ShapeModule>, 315)
STORED_MODULE_ASSET(StoredOlderEmissionModule, OlderEmissionModule, 316)
#undef STORED_MODULE_ASSET

// One stored value and what it loads as.
template <typename Module> struct StoredClampCase
{
    const char* name;
    std::function<void(Module&)> store;
    std::function<void(const Module&)> expect;
};

class StoredModuleTest : public SerializeTest
{
protected:
    void SetUp() override
    {
        // The stored type names of the shape's references come from these classes.
        RegisterClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(MeshRenderer::kClassID, &MeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
        Register<StoredInitialModule>();
        Register<StoredShapeModule>();
        Register<StoredEmissionModule>();
        Register<StoredVelocityModule>();
        Register<StoredClampVelocityModule>();
        Register<StoredForceModule>();
        Register<StoredExternalForcesModule>();
        Register<StoredInheritVelocityModule>();
        Register<StoredOlderInitialModule>();
        Register<StoredOlderShapeModule>();
        Register<StoredOlderEmissionModule>();
        SerializeTest::SetUp();
    }

    template <typename Asset> static void Register()
    {
        RegisterClassCallbacks(Asset::kClassID, &Asset::RegisterClass, nullptr, nullptr, nullptr);
    }

    template <typename Asset> Asset* MakeAsset()
    {
        Asset* asset = Produce<Asset>();
        asset->SetName("module");
        return asset;
    }

    static std::vector<uint8_t> Written(Object& asset, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> buffer;
        EXPECT_TRUE(WriteObjectToBuffer(asset, buffer, flags));
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }

    // "name type" of each field of the module, in stored order, and the names of those after which the stream
    // aligns.
    template <typename Asset>
    void ExpectLayout(const std::vector<std::string>& fields, const std::vector<std::string>& alignedAfter, int version)
    {
        Asset* asset = MakeAsset<Asset>();
        TypeTree tree;
        GenerateTypeTree(*asset, tree);
        const TypeTreeIterator module = TypeTreeIterator(&tree, 0).FindChildByPath("m_Module");
        ASSERT_FALSE(module.IsNull());
        EXPECT_STREQ(Asset::ModuleType::GetTypeString(), module.Type());
        EXPECT_EQ(version, module.Node().m_Version);
        std::vector<std::string> names;
        std::vector<std::string> aligned;
        for (TypeTreeIterator child = module.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
            names.push_back(std::string(child.Name()) + " " + child.Type());
            if (child.Node().m_MetaFlag & kAlignBytesFlag)
                aligned.push_back(child.Name());
        }
        EXPECT_EQ(fields, names);
        EXPECT_EQ(alignedAfter, aligned);
    }

    // Written, read back and written again in both byte orders: identical bytes; a swapped read and a read through
    // the stored layout give the native read's values.
    template <typename Asset> void ExpectRoundTrip(const std::function<void(typename Asset::ModuleType&)>& fill)
    {
        Asset* original = MakeAsset<Asset>();
        fill(original->module);
        const std::vector<uint8_t> native = Written(*original);
        ASSERT_NE(Written(*MakeAsset<Asset>()), native) << "the values are all defaults";
        TypeTree tree;
        GenerateTypeTree(*original, tree);
        for (bool bigEndian : {false, true}) {
            const uint32_t flags = bigEndian ? uint32_t(kSwapByteOrder) : 0u;
            dynamic_array<uint8_t> written;
            ASSERT_TRUE(WriteObjectToBuffer(*original, written, flags));

            Asset* read = MakeAsset<Asset>();
            ASSERT_TRUE(bigEndian ? ReadSwappedObjectFromBuffer(*read, written) : ReadObjectFromBuffer(*read, written));
            EXPECT_EQ(native, Written(*read)) << bigEndian;
            EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), Written(*read, flags)) << bigEndian;

            Asset* typeTree = MakeAsset<Asset>();
            ASSERT_TRUE(ReadObjectWithTypeTree(*typeTree, tree, written, flags));
            EXPECT_EQ(native, Written(*typeTree)) << bigEndian;
        }
    }

    // The values set by store, written as they are (the check runs after the write), with their stored layout.
    template <typename Asset>
    void Store(const std::function<void(typename Asset::ModuleType&)>& store, TypeTree& tree,
               dynamic_array<uint8_t>& written)
    {
        Asset* source = MakeAsset<Asset>();
        store(source->module);
        GenerateTypeTree(*source, tree);
        EXPECT_TRUE(WriteObjectToBuffer(*source, written));
    }

    // Stored values read back through the binary reader and the stored layout, both followed by the check.
    template <typename Asset>
    void ReadStored(const std::function<void(typename Asset::ModuleType&)>& store, Asset*& binary, Asset*& typeTree)
    {
        TypeTree tree;
        dynamic_array<uint8_t> written;
        Store<Asset>(store, tree, written);
        binary = MakeAsset<Asset>();
        ASSERT_TRUE(ReadObjectFromBuffer(*binary, written));
        typeTree = MakeAsset<Asset>();
        ASSERT_TRUE(ReadObjectWithTypeTree(*typeTree, tree, written));
    }

    // Each case's values stored as they are, then read through the binary reader and the stored layout.
    template <typename Asset>
    void ExpectClampedOnLoad(const std::vector<StoredClampCase<typename Asset::ModuleType>>& cases)
    {
        for (const StoredClampCase<typename Asset::ModuleType>& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            Asset* binary = nullptr;
            Asset* typeTree = nullptr;
            ReadStored<Asset>(testCase.store, binary, typeTree);
            ASSERT_TRUE(binary && typeTree);
            testCase.expect(binary->module);
            testCase.expect(typeTree->module);
        }
    }

    // Data of the Older asset's layout read into the current Asset through the stored layout.
    template <typename Older, typename Asset>
    Asset* ReadOlder(const std::function<void(typename Older::ModuleType&)>& store)
    {
        TypeTree tree;
        dynamic_array<uint8_t> written;
        Store<Older>(store, tree, written);
        Asset* read = MakeAsset<Asset>();
        EXPECT_TRUE(ReadObjectWithTypeTree(*read, tree, written));
        return read;
    }
};

// Keys at 0 and 1 of the given values, so a scaled curve has a cubic form that shows its scalar.
inline void SetRisingCurve(MinMaxCurve& curve, float scalar, MinMaxCurveState state, float from, float to)
{
    const Keyframe<float> keys[] = {Keyframe<float>(0.0f, from), Keyframe<float>(1.0f, to)};
    curve.maxCurve.AssignKeys(keys, keys + 2);
    const Keyframe<float> lower[] = {Keyframe<float>(0.0f, from * 0.5f), Keyframe<float>(1.0f, to * 0.25f)};
    curve.minCurve.AssignKeys(lower, lower + 2);
    curve.scalar = scalar;
    curve.minMaxState = state;
    curve.RebuildCubicForm();
}
