# Deliverables are loadable modules staged in the device layout under lib/zephlo/device/ of the
# build tree. Each is installed twice: to the same place under the prefix, for the host (component
# host), and to the device's own paths (/Library/...) for the device package (component device,
# left out of a plain `cmake --install`). Their code links the shared preference code and the
# platform library; they export nothing: classes register themselves when the module is loaded.
#
# A resource or file named <name>.in is a template: it is configured (@PROJECT_VERSION@ and the
# like) and staged and installed as <name>.

# zephlo_bundle(<name> DESTINATION <device dir> SOURCES ... [RESOURCES <dir>] [LIBRARIES ...])
# builds <device dir>/<name>.bundle/<name> and copies every file of RESOURCES into the bundle.
function(zephlo_bundle name)
  cmake_parse_arguments(ARG "" "DESTINATION;RESOURCES" "SOURCES;LIBRARIES" ${ARGN})
  set(bundle_dir ${ARG_DESTINATION}/${name}.bundle)
  _zephlo_module(${name} ${name} "" ${bundle_dir} "${ARG_SOURCES}" "${ARG_LIBRARIES}")
  if(ARG_RESOURCES)
    _zephlo_stage_tree(${name} ${ARG_RESOURCES} ${bundle_dir})
  endif()
endfunction()

# zephlo_dylib(<name> DESTINATION <device dir> SOURCES ... [FILES ...] [LIBRARIES ...])
# builds <device dir>/<name>.dylib and stages FILES (its filter plist) beside it.
function(zephlo_dylib name)
  cmake_parse_arguments(ARG "" "DESTINATION" "SOURCES;FILES;LIBRARIES" ${ARGN})
  _zephlo_module(${name} ${name} ".dylib" ${ARG_DESTINATION} "${ARG_SOURCES}" "${ARG_LIBRARIES}")
  foreach(file ${ARG_FILES})
    _zephlo_stage_file(${name} ${file} ${ARG_DESTINATION})
  endforeach()
endfunction()

# zephlo_device_files(<target> DESTINATION <device dir> FILES ...) stages loose files.
function(zephlo_device_files target)
  cmake_parse_arguments(ARG "" "DESTINATION" "FILES" ${ARGN})
  add_custom_target(${target} ALL)
  foreach(file ${ARG_FILES})
    _zephlo_stage_file(${target} ${file} ${ARG_DESTINATION})
  endforeach()
endfunction()

function(_zephlo_module target output suffix device_dir sources libraries)
  add_library(${target} MODULE ${sources})
  target_link_libraries(${target} PRIVATE zephlo_preferences zephlo_platform ${libraries})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX "${suffix}"
    OUTPUT_NAME ${output}
    LIBRARY_OUTPUT_DIRECTORY ${ZEPHLO_STAGE_DIR}/${device_dir}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # No run path: the host that loads a module has the platform library loaded already, and a
    # build-tree run path would end in an empty entry (the current directory) left for the
    # install to rewrite.
    SKIP_BUILD_RPATH ON
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/exports.map)
  # The module's copies of std:: code bind inside it at link time, not at each dlopen.
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-Bsymbolic-functions -Wl,-O1
                      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map)
  install(TARGETS ${target} LIBRARY DESTINATION ${ZEPHLO_INSTALL_STAGE_DIR}/${device_dir})
  install(TARGETS ${target} LIBRARY DESTINATION /${device_dir} COMPONENT device EXCLUDE_FROM_ALL)
endfunction()

# Stages and installs one file as <device dir>/<rel> (rel: its path below the device dir, with
# the .in of a template already taken off).
function(_zephlo_stage_one target abs rel device_dir)
  get_filename_component(sub ${rel} DIRECTORY)
  if(abs MATCHES "\\.in$")
    set(configured ${CMAKE_CURRENT_BINARY_DIR}/${target}.configured/${rel})
    configure_file(${abs} ${configured} @ONLY)
    set(abs ${configured})
  endif()
  set(out ${ZEPHLO_STAGE_DIR}/${device_dir}/${rel})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${abs} ${out}
    DEPENDS ${abs} VERBATIM)
  target_sources(${target} PRIVATE ${out})
  install(FILES ${abs} DESTINATION ${ZEPHLO_INSTALL_STAGE_DIR}/${device_dir}/${sub})
  install(FILES ${abs} DESTINATION /${device_dir}/${sub} COMPONENT device EXCLUDE_FROM_ALL)
endfunction()

function(_zephlo_stage_file target file device_dir)
  get_filename_component(abs ${file} ABSOLUTE)
  get_filename_component(fname ${file} NAME)
  string(REGEX REPLACE "\\.in$" "" fname ${fname})
  _zephlo_stage_one(${target} ${abs} ${fname} ${device_dir})
endfunction()

function(_zephlo_stage_tree target src_dir device_dir)
  get_filename_component(abs_dir ${src_dir} ABSOLUTE)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${abs_dir} ${abs_dir}/*)
  foreach(rel ${files})
    string(REGEX REPLACE "\\.in$" "" staged ${rel})
    _zephlo_stage_one(${target} ${abs_dir}/${rel} ${staged} ${device_dir})
  endforeach()
endfunction()
