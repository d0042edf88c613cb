#pragma once

// Hierarchies for the animator binding constants, written by the data writer and loaded back through the asset
// file manager: the sample's "Lamp Post" with its "Lamp", and a small rig (Rig/Hips/Spine and Rig/Dimmer with a
// component of two animated floats). Avatars name their nodes by the rig's path hashes.
#include "Runtime/Animation/Binding/GenericBindingConstant.h"
#include "Runtime/Animation/Binding/GenericBindingRegistry.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"
#include "Tools/DataWriter/DataDescription.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// What the animated components were woken with.
inline std::vector<std::pair<std::string, int>> g_AnimatedAwakes;

// A component with two animated floats that logs its awakes.
class AnimatedDimmer : public Component
{
public:
    static constexpr int kClassID = 324; // unused by the engine
    AnimatedDimmer(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override { g_AnimatedAwakes.emplace_back(GetName(), mode); }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_Intensity, "m_Intensity");
        transfer.Transfer(m_Range, "m_Range");
    }
    static void RegisterClass() { RegisterDerivedClass<AnimatedDimmer, Component>("AnimatedDimmer", false); }

    float m_Intensity = 1.0f;
    float m_Range = 5.0f;
};
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(inline, AnimatedDimmer)

namespace bindingfixture {

using namespace animation;

inline uint32_t PathHash(const char* path)
{
    return ComputeStringCRC32(path);
}

// A generic avatar over named paths: node i has ID PathHash(paths[i]) and parent parents[i], the reference pose
// translates node i by (i, 0, 0); the name IDs are the node IDs unless given.
struct PathAvatar
{
    PathAvatar(BlobAllocator& allocator, std::vector<const char*> paths, std::vector<int32_t> parents,
               int32_t rootMotionBone = -1)
        : m_Allocator(allocator)
    {
        const uint32_t count = uint32_t(paths.size());
        skeleton = NewSkeleton(count, 0, allocator);
        for (uint32_t node = 0; node < count; ++node) {
            skeleton->m_Node[node].m_ParentId = parents[node];
            skeleton->m_ID[node] = PathHash(paths[node]);
        }
        pose = NewSkeletonPose(*skeleton, allocator);
        for (uint32_t node = 0; node < count; ++node)
            pose->m_X[node].t = math::float4(float(node), 0.0f, 0.0f, 0.0f);
        avatar = CreateAvatarConstant(skeleton, pose, pose, nullptr, rootMotionBone >= 0 ? skeleton : nullptr,
                                      rootMotionBone, xform(), allocator);
        nameIDs = NewBlobElements<uint32_t>(allocator, count);
        for (uint32_t node = 0; node < count; ++node)
            nameIDs[node] = skeleton->m_ID[node];
        avatar->m_SkeletonNameIDArray.Set(nameIDs);
        avatar->m_SkeletonNameIDCount = count;
    }
    ~PathAvatar()
    {
        DestroyAvatarConstant(avatar, m_Allocator);
        m_Allocator.Deallocate(nameIDs);
        FreeSkeletonPose(pose, m_Allocator);
        FreeSkeleton(skeleton, m_Allocator);
    }
    PathAvatar(const PathAvatar&) = delete;
    PathAvatar& operator=(const PathAvatar&) = delete;

    Skeleton* skeleton = nullptr;
    SkeletonPose* pose = nullptr;
    uint32_t* nameIDs = nullptr;
    AvatarConstant* avatar = nullptr;

private:
    BlobAllocator& m_Allocator;
};

// Clips of the given bindings and constants, their merged set bindings, and the record's release.
struct FakeClipSet
{
    FakeClipSet(BlobAllocator& allocator, uint32_t dense, std::vector<float> constants,
                std::vector<GenericBinding> bindings, const ControllerConstant* controller = nullptr)
        : m_Allocator(allocator), clip(allocator, 0, dense, std::move(constants), std::move(bindings))
    {
        const AnimationClipView view = clip.View();
        set = controller ? CreateControllerBindings(controller, &view, 1, allocator)
                         : CreateAnimationSetBindingsForClips(&view, 1, allocator);
    }
    ~FakeClipSet()
    {
        DestroyAnimationSetBindings(set, m_Allocator);
        clip.Release(m_Allocator);
    }
    FakeClipSet(const FakeClipSet&) = delete;
    FakeClipSet& operator=(const FakeClipSet&) = delete;

    BlobAllocator& m_Allocator;
    clipsetfixtures::SetClip clip;
    AnimationSetBindings* set = nullptr;
};

inline GenericBinding FloatField(const char* path, const char* attribute, uint16_t classID)
{
    return clipsetfixtures::FloatCurve(PathHash(path), PathHash(attribute), classID);
}

inline std::string ReadTextFile(const char* path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace bindingfixture

// The asset file manager with messages, the binding registry and the test component; scenes are written to
// files and their roots loaded back.
class AnimatorBindingTest : public AssetFileManagerTest
{
protected:
    void SetUp() override
    {
        g_AnimatedAwakes.clear();
        AssetFileManagerTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        CreateGenericBindingRegistry();
    }

    void TearDown() override
    {
        DestroyGenericBindingRegistry();
        AssetFileManagerTest::TearDown();
        DestroyMessageHandler();
    }

    void RecordMoreClassCallbacks() override
    {
        RegisterClassCallbacks(AnimatedDimmer::kClassID, &AnimatedDimmer::RegisterClass, nullptr, nullptr, nullptr);
    }

    template <typename TransformClass = Transform> GameObject* MakeGameObject(const char* name, Transform* parent)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        TransformClass* transform = Make<TransformClass>();
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        if (parent)
            transform->SetParent(parent, kParentNoNotification);
        gameObject->SetActive(true);
        return gameObject;
    }

    // Rig (path ID 1) with Hips (3) and its Spine (5), and Dimmer (7) carrying an AnimatedDimmer (9); the root's
    // transform is a rect transform when asked. Positions: Hips (0, 1, 0), Spine (0, 0.5, 0), Dimmer (2, 0, 0).
    void WriteRig(const std::string& name, bool rectRoot = false)
    {
        SerializedFileWriter writer(SerializedFileOptions{.typeTrees = true});
        GameObject* rig = rectRoot ? MakeGameObject<RectTransform>("Rig", nullptr) : MakeGameObject("Rig", nullptr);
        GameObject* hips = MakeGameObject("Hips", rig->QueryTransform());
        GameObject* spine = MakeGameObject("Spine", hips->QueryTransform());
        GameObject* dimmer = MakeGameObject("Dimmer", rig->QueryTransform());
        hips->QueryTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        spine->QueryTransform()->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
        dimmer->QueryTransform()->SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
        AnimatedDimmer* component = Make<AnimatedDimmer>();
        dimmer->AddComponentInternal(component);
        int64_t pathID = 1;
        for (GameObject* gameObject : {rig, hips, spine, dimmer}) {
            writer.AddObject(*gameObject, pathID++);
            writer.AddObject(*gameObject->QueryTransform(), pathID++);
        }
        writer.AddObject(*component, pathID++);
        Write(writer, name);
    }

    Transform* LoadRig(bool rectRoot = false)
    {
        // A file per kind of root: the manager keeps a file it has loaded.
        const char* file = rectRoot ? "rectrig.assets" : "rig.assets";
        WriteRig(file, rectRoot);
        GameObject* rig = Load<GameObject>(file, 1);
        return rig ? rig->QueryTransform() : nullptr;
    }

    // The sample scene's "Lamp Post" and "Lamp" as its description has them (without the script the program
    // runs on the post), written by the data writer.
    Transform* LoadLampPost()
    {
        rapidjson::Document scene;
        scene.Parse(bindingfixture::ReadTextFile(ORBEL_SAMPLE_SCENE_DESCRIPTION).c_str());
        EXPECT_FALSE(scene.HasParseError());
        rapidjson::Document kept;
        kept.SetObject();
        rapidjson::Value objects(rapidjson::kArrayType);
        for (rapidjson::Value& object : scene["objects"].GetArray()) {
            const int64_t pathID = object["pathID"].GetInt64();
            if (pathID < 3 || pathID > 6)
                continue;
            rapidjson::Value copy(object, kept.GetAllocator());
            rapidjson::Value& fields = copy["fields"];
            if (fields.HasMember("m_Component")) {
                rapidjson::Value components(rapidjson::kArrayType);
                for (rapidjson::Value& component : fields["m_Component"].GetArray())
                    if (component["first"].GetInt() != 114)
                        components.PushBack(rapidjson::Value(component, kept.GetAllocator()), kept.GetAllocator());
                fields["m_Component"] = components;
            }
            objects.PushBack(copy, kept.GetAllocator());
        }
        kept.AddMember("objects", objects, kept.GetAllocator());
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        kept.Accept(writer);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(WriteSerializedFileFromJson(text.GetString(), bytes, error)) << error;
        EXPECT_TRUE(WriteBytesToFile(bytes, (m_Folder / "level0").c_str(), error)) << error;
        GameObject* post = Load<GameObject>("level0", 3);
        return post ? post->QueryTransform() : nullptr;
    }

    static Transform* Find(Transform& root, const char* path) { return root.FindByPath(path); }

    CountingBlobAllocator allocator;
};
