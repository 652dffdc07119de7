# kestrin_add_gauge(<deliverable> SOURCES ... [DLL_NAME name] [DEFINITIONS ...]
#                   [RESOURCE_DIR dir] [OUTPUT_DIR dir] [IMAGE_BASE address] [DESCRIPTION text])
#
# One gauge module from its sources, the shared frame and resources/<deliverable>/.
# Windows: <deliverable>.gau in dist/gauges, a PE32 DLL exporting ImportTable
# and Linkage by name, its bitmaps as resources, only system DLLs imported;
# with a DESCRIPTION, a version resource too (cmake/version.cmake). Its
# preferred load address is IMAGE_BASE (a shipped module's comes from its row
# of modules.cmake, and the build checks that no two overlap).
# Linux: <deliverable>.so in build/<preset>/gauges, with its resource folder
# copied beside it, where the workbench finds the bitmaps.
# Host storage is left out of the record initialisers on purpose: it is 0.
set(KESTRIN_MODULE_OPTIONS -Wno-missing-field-initializers -fno-exceptions -fno-rtti -fvisibility=hidden -ffunction-sections -fdata-sections)

function(kestrin_add_gauge name)
  cmake_parse_arguments(G "" "DLL_NAME;RESOURCE_DIR;OUTPUT_DIR;IMAGE_BASE;DESCRIPTION" "SOURCES;DEFINITIONS" ${ARGN})
  if(NOT G_DLL_NAME)
    set(G_DLL_NAME KESTRIN.gau)
  endif()
  set(resources ${PROJECT_SOURCE_DIR}/resources/${name})
  if(G_RESOURCE_DIR)
    set(resources ${G_RESOURCE_DIR})
  endif()
  set(output ${KESTRIN_GAUGE_DIR})
  if(G_OUTPUT_DIR)
    set(output ${G_OUTPUT_DIR})
  endif()
  if(WIN32)
    set(KESTRIN_DLL_NAME ${G_DLL_NAME})
    configure_file(${PROJECT_SOURCE_DIR}/frame/module.def.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.def @ONLY)
    add_library(${name} SHARED ${G_SOURCES} ${resources}/${name}.rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".gau"
      RUNTIME_OUTPUT_DIRECTORY ${output}
      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/import)
    set_property(SOURCE ${resources}/${name}.rc APPEND PROPERTY OBJECT_DEPENDS ${resources})
    # No start-up code and no auto-imported data: a module must not need the
    # runtime's relocation pass, which the start-up code would run.
    target_link_options(${name} PRIVATE -static -nostartfiles -s -Wl,--gc-sections -Wl,--no-insert-timestamp
      -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc)
    # The preferred load address is given, never the linker's automatic one,
    # which hashes the output path: another checkout would give other bytes
    # from the same sources. A module only the tests load takes one from its name.
    set(image_base ${G_IMAGE_BASE})
    if(NOT image_base)
      string(MD5 name_hash ${name})
      string(SUBSTRING ${name_hash} 0 2 name_hash)
      math(EXPR image_base "0x61000000 + 0x${name_hash} * 0x100000" OUTPUT_FORMAT HEXADECIMAL)
    endif()
    target_link_options(${name} PRIVATE -Wl,--disable-auto-image-base -Wl,--image-base=${image_base})
    if(G_DESCRIPTION)
      kestrin_version_resource(${name} NAME ${name} FILE ${name}.gau DESCRIPTION "${G_DESCRIPTION}"
                               PRODUCT "Kestrin gauges" TYPE DLL)
    endif()
    target_link_libraries(${name} PRIVATE winmm)
    # windres finds the bitmaps beside the script.
    target_include_directories(${name} PRIVATE ${resources})
  else()
    add_library(${name} MODULE ${G_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${output})
    target_link_options(${name} PRIVATE -Wl,--gc-sections)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${resources} ${output}/${name}
      COMMENT "resources of ${name}")
  endif()
  target_link_libraries(${name} PRIVATE kestrin_frame)
  target_compile_options(${name} PRIVATE ${KESTRIN_WARNINGS} ${KESTRIN_MODULE_OPTIONS})
  target_compile_definitions(${name} PRIVATE KESTRIN_DELIVERABLE="${name}" ${G_DEFINITIONS})
  if(NOT G_OUTPUT_DIR)
    set_property(GLOBAL APPEND PROPERTY KESTRIN_GAUGES ${name})
  endif()
endfunction()
