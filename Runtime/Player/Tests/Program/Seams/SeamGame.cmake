# The seam tests' game: one script (SeamScripts.cs) in a scene of its own, written by the data writer into data
# folders that differ only in the player settings (globalgamemanagers.json.in), as the sample's data folder is
# written. Variants: name, colour space, company, product; "Escape" has names that try to leave the user's folder.
set(seam_source "${CMAKE_CURRENT_LIST_DIR}")
set(seam_root "${CMAKE_CURRENT_BINARY_DIR}/SeamGame")
set(seam_scripts "${seam_root}/SeamScripts.dll")
orbel_csharp_library(SeamScriptsAssembly OUTPUT "${seam_scripts}" SOURCES "${seam_source}/SeamScripts.cs" "${seam_source}/GraphicsSeams.cs" "${seam_source}/CameraSeams.cs"
    REFERENCES "${ORBEL_ENGINE_ASSEMBLY}")
add_dependencies(SeamScriptsAssembly OrbelEngineAssembly)

set(seam_variants "Linear|1|Orbel Tests|Seam Checks" "Gamma|0|Orbel Tests|Seam Checks" "Escape|0|..|../outside")
add_custom_target(SeamGame)
foreach(entry ${seam_variants})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 variant)
    list(GET fields 1 seam_color_space)
    list(GET fields 2 seam_company)
    list(GET fields 3 seam_product)
    # Outside the data root: removing the written data must not remove what only a configure makes.
    set(settings "${CMAKE_CURRENT_BINARY_DIR}/SeamGameSettings/${variant}.globalgamemanagers.json")
    configure_file("${seam_source}/globalgamemanagers.json.in" "${settings}" @ONLY)
    orbel_game_data(SeamGame${variant} FOLDER "${seam_root}/${variant}"
        ASSEMBLIES "${ORBEL_ENGINE_ASSEMBLY}" "${seam_scripts}"
        ASSEMBLY_TARGETS OrbelEngineAssembly SeamScriptsAssembly
        FILES "globalgamemanagers=${settings}"
            "level0=${seam_source}/level0.json"
            "globalgamemanagers.assets=${PROJECT_SOURCE_DIR}/Samples/Courtyard/globalgamemanagers.assets.json"
            "sharedassets0.assets=${PROJECT_SOURCE_DIR}/Samples/Courtyard/sharedassets0.assets.json"
            # The engine's built-in shaders (clears, GUI textures) as the sample ships them.
            "Resources/orbel default resources=${PROJECT_SOURCE_DIR}/Samples/Courtyard/Resources/orbel default resources.json")
    add_dependencies(SeamGame SeamGame${variant})
endforeach()
add_dependencies(PlayerTests SeamGame)
target_compile_definitions(PlayerTests PRIVATE ORBEL_SEAM_GAME_DATA="${seam_root}")
