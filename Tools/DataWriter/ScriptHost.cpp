#include "Tools/DataWriter/ScriptHost.h"

#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace {
// Index 1 of the manager's names is an engine slot the player never loads.
constexpr size_t kFirstGameAssembly = 2;

// The manager finds assemblies under "Managed" of the current folder, as the player does from its data folder.
class CurrentFolderScope
{
public:
    bool Enter(const std::string& folder)
    {
        char previous[PATH_MAX];
        if (!getcwd(previous, sizeof(previous)) || chdir(folder.c_str()) != 0)
            return false;
        m_Previous = previous;
        return true;
    }
    ~CurrentFolderScope()
    {
        if (!m_Previous.empty() && chdir(m_Previous.c_str()) != 0)
            m_Previous.clear();
    }

private:
    std::string m_Previous;
};
} // namespace

ScriptHost::ScriptHost(std::string dataFolder) : m_DataFolder(std::move(dataFolder))
{
}

ScriptHost::~ScriptHost()
{
    if (!m_Manager)
        return;
    DeleteObject(m_Manager);
    CleanupIMGUIModule();
    CleanupMonoRuntime();
}

bool ScriptHost::LoadAssemblies(const std::vector<std::string>& assemblyNames, std::string& error)
{
    std::vector<std::string> wanted;
    for (const std::string& name : assemblyNames) {
        if (name.empty() || name == kEngineAssemblyName ||
            std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            continue;
        // Names come from the description; only plain file names stay inside "Managed".
        if (!IsSafeAssemblyName(name.c_str())) {
            error = "the script assembly \"" + name + "\" is not a plain file name";
            return false;
        }
        wanted.push_back(name);
    }
    if (m_Manager) {
        for (const std::string& name : wanted)
            if (std::find(m_Loaded.begin(), m_Loaded.end(), name) == m_Loaded.end()) {
                error = "the script assembly \"" + name + "\" was not among those first loaded";
                return false;
            }
        // A described manager may have taken the context's slot since.
        ManagerContext::Get().SetManager(ManagerContext::kMonoManager, m_Manager);
        return true;
    }
    if (IsMonoRuntimeRunning()) {
        error = "the managed runtime already ran in this process";
        return false;
    }
    const EngineString dataFolder(m_DataFolder.c_str());
    const EngineString monoFolder = AppendPathName(dataFolder, "Mono");
    const EngineString assemblyFolders[] = {AppendPathName(dataFolder, "Managed"), monoFolder};
    if (!LoadMono(assemblyFolders, 2, monoFolder + "/etc", monoFolder + "/mono.dll", nullptr, false)) {
        error = "the managed runtime could not start";
        return false;
    }
    // Scripts' GUIStyle fields are stored only when the GUI module names the style class.
    InitializeIMGUIModule();
    m_Manager =
        static_cast<MonoManager*>(ProduceObject(MonoManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!m_Manager) {
        error = "the script manager could not be created";
        return false;
    }
    AssemblyNameList& names = m_Manager->GetAssemblyNames();
    names.emplace_back(kEngineAssemblyName);
    names.emplace_back("");
    for (const std::string& name : wanted)
        names.emplace_back(name.c_str());

    CurrentFolderScope folder;
    if (!folder.Enter(m_DataFolder)) {
        error = "cannot enter the data folder \"" + m_DataFolder + "\"";
        return false;
    }
    if (m_Manager->ReloadAssemblies() != 0) {
        error = std::string("the engine assembly \"") + kEngineAssemblyName + "\" could not be loaded from \"" +
                m_DataFolder + "/Managed\"";
        return false;
    }
    const dynamic_array<MonoImage*>& images = m_Manager->GetScriptImages();
    for (size_t index = 0; index < wanted.size(); ++index)
        if (kFirstGameAssembly + index >= images.size() || !images[kFirstGameAssembly + index]) {
            error = "the script assembly \"" + wanted[index] + "\" could not be loaded from \"" + m_DataFolder +
                    "/Managed\"";
            return false;
        }
    m_Loaded = wanted;
    return true;
}
