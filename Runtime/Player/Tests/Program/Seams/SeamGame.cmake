# The seam tests' game: one script (SeamScripts.cs) in a scene of its own, written by the data writer into data
# folders that differ only in the player settings (globalgamemanagers.json.in), as the sample's data folder is
# written. Variants: name, colour space, company, product; "Escape" has names that try to leave the user's folder.
set(seam_source "${CMAKE_CURRENT_LIST_DIR}")
set(seam_root "${CMAKE_CURRENT_BINARY_DIR}/SeamGame")
set(seam_scripts "${seam_root}/SeamScripts.dll")
orbel_csharp_library(SeamScriptsAssembly OUTPUT "${seam_scripts}" SOURCES "${seam_source}/SeamScripts.cs"
    REFERENCES "${ORBEL_ENGINE_ASSEMBLY}")
add_dependencies(SeamScriptsAssembly OrbelEngineAssembly)

set(seam_leak_options "suppressions=${PROJECT_SOURCE_DIR}/scripts/leak-suppressions.txt:print_suppressions=0")
set(seam_outputs "")
set(seam_variants "Linear|1|Orbel Tests|Seam Checks" "Gamma|0|Orbel Tests|Seam Checks" "Escape|0|..|../outside")
foreach(entry ${seam_variants})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 variant)
    list(GET fields 1 seam_color_space)
    list(GET fields 2 seam_company)
    list(GET fields 3 seam_product)
    set(settings "${seam_root}/${variant}.globalgamemanagers.json")
    configure_file("${seam_source}/globalgamemanagers.json.in" "${settings}" @ONLY)
    set(data "${seam_root}/${variant}")
    set(assemblies "${data}/Managed/OrbelEngine.dll" "${data}/Managed/SeamScripts.dll")
    add_custom_command(OUTPUT ${assemblies}
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${data}/Managed"
        COMMAND "${CMAKE_COMMAND}" -E copy "${ORBEL_ENGINE_ASSEMBLY}" "${data}/Managed/OrbelEngine.dll"
        COMMAND "${CMAKE_COMMAND}" -E copy "${seam_scripts}" "${data}/Managed/SeamScripts.dll"
        DEPENDS OrbelEngineAssembly SeamScriptsAssembly "${ORBEL_ENGINE_ASSEMBLY}" "${seam_scripts}"
        VERBATIM)
    set(descriptions
        "globalgamemanagers=${settings}"
        "level0=${seam_source}/level0.json"
        "globalgamemanagers.assets=${PROJECT_SOURCE_DIR}/Samples/Courtyard/globalgamemanagers.assets.json"
        "sharedassets0.assets=${PROJECT_SOURCE_DIR}/Samples/Courtyard/sharedassets0.assets.json")
    foreach(description_entry ${descriptions})
        string(REPLACE "=" ";" pair "${description_entry}")
        list(GET pair 0 file)
        list(GET pair 1 description)
        add_custom_command(OUTPUT "${data}/${file}"
            COMMAND "${CMAKE_COMMAND}" -E env "LSAN_OPTIONS=${seam_leak_options}"
                $<TARGET_FILE:datawriter> --data "${data}" "${description}" "${data}/${file}"
            DEPENDS datawriter "${description}" ${assemblies}
            COMMENT "Writing the seam game's ${variant}/${file}"
            VERBATIM)
        list(APPEND seam_outputs "${data}/${file}")
    endforeach()
    list(APPEND seam_outputs ${assemblies})
endforeach()
add_custom_target(SeamGame DEPENDS ${seam_outputs})
add_dependencies(PlayerProgramTests SeamGame)
target_compile_definitions(PlayerProgramTests PRIVATE ORBEL_SEAM_GAME_DATA="${seam_root}")
