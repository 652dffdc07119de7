# kestrin_add_gauge(<deliverable> SOURCES ... [DLL_NAME name] [DEFINITIONS ...])
#
# One gauge module from its sources, the shared frame and resources/<deliverable>/.
# Windows: <deliverable>.gau in dist/gauges, a PE32 DLL exporting ImportTable
# and Linkage by name, its bitmaps as resources, only system DLLs imported.
# Linux: <deliverable>.so in build/<preset>/gauges, with its resource folder
# copied beside it, where the workbench finds the bitmaps.
# Host storage is left out of the record initialisers on purpose: it is 0.
set(KESTRIN_MODULE_OPTIONS -Wno-missing-field-initializers -fno-exceptions -fno-rtti -fvisibility=hidden -ffunction-sections -fdata-sections)

function(kestrin_add_gauge name)
  cmake_parse_arguments(G "" "DLL_NAME" "SOURCES;DEFINITIONS" ${ARGN})
  if(NOT G_DLL_NAME)
    set(G_DLL_NAME KESTRIN.gau)
  endif()
  set(resources ${PROJECT_SOURCE_DIR}/resources/${name})
  if(WIN32)
    set(KESTRIN_DLL_NAME ${G_DLL_NAME})
    configure_file(${PROJECT_SOURCE_DIR}/frame/module.def.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.def @ONLY)
    add_library(${name} SHARED ${G_SOURCES} ${resources}/${name}.rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".gau"
      RUNTIME_OUTPUT_DIRECTORY ${KESTRIN_GAUGE_DIR}
      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/import)
    set_property(SOURCE ${resources}/${name}.rc APPEND PROPERTY OBJECT_DEPENDS ${resources})
    target_link_options(${name} PRIVATE -static -nostartfiles -s -Wl,--gc-sections -Wl,--no-insert-timestamp)
    target_link_libraries(${name} PRIVATE winmm)
    # windres finds the bitmaps beside the script.
    target_include_directories(${name} PRIVATE ${resources})
  else()
    add_library(${name} MODULE ${G_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${KESTRIN_GAUGE_DIR})
    target_link_options(${name} PRIVATE -Wl,--gc-sections)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${resources} ${KESTRIN_GAUGE_DIR}/${name}
      COMMENT "resources of ${name}")
  endif()
  target_link_libraries(${name} PRIVATE kestrin_frame)
  target_compile_options(${name} PRIVATE ${KESTRIN_WARNINGS} ${KESTRIN_MODULE_OPTIONS})
  target_compile_definitions(${name} PRIVATE KESTRIN_DELIVERABLE="${name}" ${G_DEFINITIONS})
  set_property(GLOBAL APPEND PROPERTY KESTRIN_GAUGES ${name})
endfunction()
