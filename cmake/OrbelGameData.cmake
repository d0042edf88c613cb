# orbel_game_data(<target> [ALL] FOLDER <data folder> ASSEMBLIES <dll>... [ASSEMBLY_TARGETS <target>...]
#                 FILES <file>=<description>... [DEPENDS <file>...]): the data writer writes each <file> of the
# data folder from its JSON description. <target> makes the folder and whatever DEPENDS lists. The commands run
# from the top of the build, since cleaning a data folder may take the calling folder's build folder with it.
function(orbel_game_data target)
    cmake_parse_arguments(ARG "ALL" "FOLDER" "ASSEMBLIES;ASSEMBLY_TARGETS;FILES;DEPENDS" ${ARGN})
    if(NOT ARG_FOLDER OR NOT ARG_FILES)
        message(FATAL_ERROR "orbel_game_data(${target}) needs FOLDER and FILES")
    endif()
    set(data "${ARG_FOLDER}")

    # The assemblies go first: a scene's script component stores its script's own fields, which the data writer
    # learns from the compiled scripts in the data folder.
    set(assemblies "")
    foreach(assembly IN LISTS ARG_ASSEMBLIES)
        get_filename_component(name "${assembly}" NAME)
        add_custom_command(OUTPUT "${data}/Managed/${name}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${data}/Managed"
            COMMAND "${CMAKE_COMMAND}" -E copy "${assembly}" "${data}/Managed/${name}"
            DEPENDS ${ARG_ASSEMBLY_TARGETS} "${assembly}"
            WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
            VERBATIM)
        list(APPEND assemblies "${data}/Managed/${name}")
    endforeach()

    # In the sanitizer builds the writer leaves the managed runtime's tables to the process's end, as the tests do.
    set(leak_options "suppressions=${PROJECT_SOURCE_DIR}/scripts/leak-suppressions.txt:print_suppressions=0")
    set(outputs "")
    foreach(entry IN LISTS ARG_FILES)
        string(FIND "${entry}" "=" split)
        if(split LESS 1)
            message(FATAL_ERROR "orbel_game_data(${target}): '${entry}' is not <file>=<description>")
        endif()
        string(SUBSTRING "${entry}" 0 ${split} file)
        math(EXPR after "${split} + 1")
        string(SUBSTRING "${entry}" ${after} -1 description)
        # A file may sit in a sub-folder of the data folder ("Resources/...").
        get_filename_component(folder "${data}/${file}" DIRECTORY)
        add_custom_command(OUTPUT "${data}/${file}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
            COMMAND "${CMAKE_COMMAND}" -E env "LSAN_OPTIONS=${leak_options}"
                $<TARGET_FILE:datawriter> --data "${data}" "${description}" "${data}/${file}"
            DEPENDS datawriter "${description}" ${assemblies}
            COMMENT "Writing ${data}/${file}"
            WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
            VERBATIM)
        list(APPEND outputs "${data}/${file}")
    endforeach()

    set(all "")
    if(ARG_ALL)
        set(all ALL)
    endif()
    add_custom_target(${target} ${all} DEPENDS ${outputs} ${assemblies} ${ARG_DEPENDS})
    # File dependencies on another directory's custom outputs do not order the targets; this does.
    if(ARG_ASSEMBLY_TARGETS)
        add_dependencies(${target} ${ARG_ASSEMBLY_TARGETS})
    endif()
endfunction()
