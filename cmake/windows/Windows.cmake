# What every Windows build of Pelmatic needs: self-contained programs (the C and C++ runtimes
# linked in) and the UTF-8 manifest on every executable.
enable_language(RC)
add_link_options(-static)
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

# Adds the manifest to every executable defined in `dir` and below; called once all are defined.
function(pelmatic_windows_manifests dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/utf8.rc)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    pelmatic_windows_manifests(${subdir})
  endforeach()
endfunction()
