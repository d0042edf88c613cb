# The plug-in tests' game: a preloaded native plug-in (the recording fixture, copied into "Plugins" by the tests)
# that a script also imports, and a script that counts its runs in the player preferences.
set(plugin_game_source "${CMAKE_CURRENT_LIST_DIR}")
set(plugin_game_data "${CMAKE_CURRENT_BINARY_DIR}/PluginGame/Data")
set(plugin_game_scripts "${CMAKE_CURRENT_BINARY_DIR}/PluginGame/PluginScripts.dll")
orbel_csharp_library(PluginGameScriptsAssembly OUTPUT "${plugin_game_scripts}"
    SOURCES "${plugin_game_source}/PluginScripts.cs" REFERENCES "${ORBEL_ENGINE_ASSEMBLY}")
add_dependencies(PluginGameScriptsAssembly OrbelEngineAssembly)
orbel_game_data(PluginGameData FOLDER "${plugin_game_data}"
    ASSEMBLIES "${ORBEL_ENGINE_ASSEMBLY}" "${plugin_game_scripts}"
    ASSEMBLY_TARGETS OrbelEngineAssembly PluginGameScriptsAssembly
    FILES "globalgamemanagers=${plugin_game_source}/globalgamemanagers.json"
        "level0=${plugin_game_source}/level0.json"
        "globalgamemanagers.assets=${PROJECT_SOURCE_DIR}/Samples/Courtyard/globalgamemanagers.assets.json"
        "sharedassets0.assets=${PROJECT_SOURCE_DIR}/Samples/Courtyard/sharedassets0.assets.json")
# The glue's own test loads the recorder beside the real device too.
add_dependencies(PlayerTests PluginGameData PluginRecorderFixture)
target_compile_definitions(PlayerTests PRIVATE ORBEL_PLUGIN_GAME_DATA="${plugin_game_data}"
    ORBEL_PLUGIN_RECORDER="$<TARGET_FILE:PluginRecorderFixture>")
