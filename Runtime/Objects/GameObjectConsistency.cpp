#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {
// Class ID 17 names no registered class; its unloadable entries are dropped without a report.
constexpr int kSilentlyDroppedClassID = 17;
// Hide flags of a component that another game object owns but this one listed.
constexpr int kForeignComponentHideFlags = 61;

const char* ClassNameOrEmpty(int classID)
{
    const char* name = ClassIDToName(classID);
    return name ? name : "";
}

int InstanceIDOf(const Component* component)
{
    return component ? component->GetInstanceID() : 0;
}
} // namespace

void GameObject::RepairComponentEntries()
{
    auto report = [this](const EngineString& message) {
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, GetInstanceID());
    };

    // Each component once: later entries of the same component go.
    for (size_t index = 0; index < m_Component.size(); ++index) {
        const int instanceID = InstanceIDOf(m_Component[index].component);
        for (size_t later = index + 1; later < m_Component.size();) {
            if (InstanceIDOf(m_Component[later].component) != instanceID) {
                ++later;
                continue;
            }
            report(FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                GetClassName(*this), GetName(), ClassNameOrEmpty(m_Component[index].classID)));
            m_Component.erase(m_Component.begin() + later);
        }
    }

    // Entries whose component neither exists nor can be loaded.
    for (size_t index = 0; index < m_Component.size();) {
        const ComponentPair pair = m_Component[index];
        const int instanceID = InstanceIDOf(pair.component);
        if (IsObjectAvailable(instanceID)) {
            ++index;
            continue;
        }
        m_Component.erase(m_Component.begin() + index);
        if (pair.classID == kSilentlyDroppedClassID)
            DeleteObjectByInstanceID(instanceID);
        else
            report(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                                ClassNameOrEmpty(pair.classID)));
    }

    // The listed class is the component's own.
    for (ComponentPair& pair : m_Component)
        if (pair.component && pair.classID != pair.component->GetClassID())
            pair.classID = pair.component->GetClassID();

    // Both directions of every link: a missing back reference is set, a foreign component leaves the list.
    for (size_t index = 0; index < m_Component.size();) {
        Component* component = m_Component[index].component;
        if (!component) {
            report(FormatString("Failed to load component (%s)! Removing it!",
                                ClassNameOrEmpty(m_Component[index].classID)));
            m_Component.erase(m_Component.begin() + index);
            continue;
        }
        GameObject* owner = component->GetGameObjectPtr();
        if (!owner) {
            component->SetGameObjectInternal(this);
            report(FormatString("Component (%s) has a broken GameObject reference. Fixing!", GetClassName(*component)));
            continue;
        }
        if (owner != this) {
            report(FormatString("Failed to load component (%s)! Removing it!", GetClassName(*component)));
            component->SetHideFlags(kForeignComponentHideFlags);
            m_Component.erase(m_Component.begin() + index);
            continue;
        }
        ++index;
    }
}

void GameObject::CheckConsistency()
{
    RepairComponentEntries();

    // Exactly one Transform-type component, at index 0; a missing one is reported where it is added.
    if (EnsureUniqueTransform(false, false) < 2)
        return;
    const char* message =
        IsPersistent() ? "Prefab has multiple Transform components! Removing them automatically would not be safe."
                       : "GameObject has multiple Transform components! Merged into single one.";
    ReportMessage(message, 0, "", __LINE__, kReportError, GetInstanceID());
}
