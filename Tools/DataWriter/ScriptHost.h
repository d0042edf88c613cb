#pragma once

// A game's compiled scripts for a program that makes its data: the managed runtime started on the game's data
// folder with its script assemblies loaded, so that script components bind to their classes and store their own
// fields through the same routines the player reads them with. The runtime starts at most once per process.
#include <string>
#include <vector>

class MonoManager;

class ScriptHost
{
public:
    explicit ScriptHost(std::string dataFolder);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Starts the runtime on first use and loads the engine assembly with the named game assemblies, plain file
    // names in "<data folder>/Managed". Assemblies load once: a later call may only name ones already loaded.
    bool LoadAssemblies(const std::vector<std::string>& assemblyNames, std::string& error);

private:
    std::string m_DataFolder;
    MonoManager* m_Manager = nullptr;
    std::vector<std::string> m_Loaded;
};
