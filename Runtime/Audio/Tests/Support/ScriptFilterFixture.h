#pragma once

#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"

#include <string>
#include <vector>

// The managed runtime with the script filters of Tests/Fixtures/ScriptFilters.cs, the audio module and an audio
// manager over the kit stand-in's stereo null output; the kit mixes by hand unless a test starts it otherwise.
class ScriptFilterTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterAudioClassCallbacks(); }

    void StartAudio(bool manualMixing = true)
    {
        Start(ORBEL_SCRIPT_FILTERS_ASSEMBLY, "ScriptFilters.dll");
        ResetAudioKitStandIn();
        SetAudioKitManualMixing(manualMixing);
        ModuleCallbacks::RunInitialize();
        ModuleCallbacks::Get().initialize.Invoke();
        ASSERT_NE(GetAudioModuleInterface(), nullptr);
        m_Audio = Produce<AudioManager>();
        ManagerContext::Get().SetManager(ManagerContext::kAudioManager, m_Audio);
        m_Audio->AwakeAfterLoad(0);
        ASSERT_NE(m_Audio->GetFMODSystem(), nullptr);
    }

    void TearDown() override
    {
        // The scene goes while audio still runs, then the manager, then the runtime.
        for (GameObject* gameObject : m_Scene)
            DestroyGameObjectHierarchy(*gameObject);
        m_Scene.clear();
        if (m_Audio) {
            DeleteObject(m_Audio);
            ManagerContext::Get().SetManager(ManagerContext::kAudioManager, nullptr);
            m_Audio = nullptr;
            ModuleCallbacks::Get().cleanup.Invoke();
            EXPECT_EQ(ReportLiveAudioKitObjects(), std::vector<std::string>());
        }
        ResetAudioKitStandIn();
        ScriptBehaviourTest::TearDown();
    }

    // A game object with, in this order, the named engine components and script filter classes (a name with a
    // dot-free capital is a script of the fixture: "Writer", "Doubler", ...).
    GameObject& MakeObject(const char* name, std::initializer_list<const char*> components)
    {
        GameObject& gameObject = *MakeGameObject(name);
        m_Scene.push_back(&gameObject);
        for (const char* component : components) {
            if (std::string(component).rfind("Audio", 0) == 0)
                EXPECT_NE(AddComponentByName(gameObject, component), nullptr) << component;
            else
                LoadBehaviour(gameObject, Script("AudioTests", component));
        }
        return gameObject;
    }

    // The object's source, 2D and not playing on awake.
    static AudioSource& SourceOf(GameObject& gameObject)
    {
        auto* source = static_cast<AudioSource*>(gameObject.FindComponentDerivedFrom(AudioSource::kClassID));
        source->SetPlayOnAwake(false);
        source->SetSpatialBlend(0.0f);
        return *source;
    }

    // The n-th script behaviour of the game object (0: the first).
    static MonoBehaviour& Behaviour(GameObject& gameObject, int n)
    {
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i) {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component && IsDerivedFrom(*component, MonoBehaviour::kClassID) && n-- == 0)
                return *static_cast<MonoBehaviour*>(component);
        }
        ADD_FAILURE() << "no such behaviour";
        return *static_cast<MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(0));
    }

    // A static int field of a fixture class.
    int StaticInt(const char* className, const char* field)
    {
        MonoClass* klass = m_Manager->GetScriptClass(className, "AudioTests", "ScriptFilters.dll");
        MonoClassField* found = klass ? g_MonoEntryPoints.mono_class_get_field_from_name(klass, field) : nullptr;
        MonoVTable* table =
            klass ? g_MonoEntryPoints.mono_class_vtable(g_MonoEntryPoints.mono_domain_get(), klass) : nullptr;
        int value = -1;
        if (found && table)
            g_MonoEntryPoints.mono_field_static_get_value(table, found, &value);
        return value;
    }

    AudioManager* m_Audio = nullptr;
    std::vector<GameObject*> m_Scene;
};
