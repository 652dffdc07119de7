# The reader of the module list, modules.cmake at the project's root, and what
# is written from it. modules.cmake calls kestrin_module() once per module, in
# the order of the built-in panel:
#
#   kestrin_module(<deliverable>
#     SOURCE path...         the gauge's sources, from the project's root
#     ARTWORK set            the picture set tools/artwork draws its bitmaps from,
#                            into resources/<deliverable>/
#     [RESOURCES dir]        instead of ARTWORK: a folder (from the project's
#                            root) of bitmaps and <deliverable>.rc drawn some other way
#     [GAUGE name]           the gauge's name inside the module (KESTRIN)
#     [DLL name]             the DLL name in its export directory (the gauge's name, .gau)
#     DESCRIPTION text       what the module is, as Windows' file properties show it
#     BASE address           its preferred load address (0x61000000): a multiple of
#                            0x10000, its own; the Windows build checks that no two
#                            modules' images overlap, at the sizes the linker gave them
#     [PLACE x y]            its place on the built-in panel's window; without
#                            it the module is built but not on that panel
#     [BEHIND screen|case]   what the built-in panel draws behind it
#     [LABEL text]           the lettering under it there
#     [GROUP title]          the plate it shares there with its neighbours of the same group
#     [TOKENS n...]          the host variables it reads
#     [EVENTS n...]          the key events it sends
#     [NAMED name...]        the named variables it registers or binds
#     [NOTE line...])        comment lines above it in the package's panel.cfg
#                            excerpt, one string a line; a module without a
#                            note follows the one above it there
#
# A row whose source, resource script or bitmaps are not there is a configure
# error naming the module and the missing file. Each row is kept in
# KESTRIN_MODULE_<deliverable>_<KEYWORD> (with its DLL and GAUGE filled in, and
# _SOURCES and _RESOURCES as full paths), and KESTRIN_MODULES lists them in order.
#
# Run as a script it writes the modules' names, a line each, and the package's excerpt:
#   cmake [-DNAMES=file] [-DEXCERPT=panel.cfg] [-DMANIFEST=modules.cmake] -P cmake/module_manifest.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

get_filename_component(KESTRIN_MANIFEST_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(KESTRIN_MANIFEST ${KESTRIN_MANIFEST_ROOT}/modules.cmake)
set(KESTRIN_MODULES "")

# Files read here: the build configures again when they change.
function(kestrin_configure_depends file)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY ${KESTRIN_MANIFEST_ROOT} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endif()
endfunction()

# One problem of a row, named by the list's file and the module; the others are found too.
function(kestrin_module_error name what)
  file(RELATIVE_PATH list ${KESTRIN_MANIFEST_ROOT} ${CMAKE_CURRENT_LIST_FILE})
  message(SEND_ERROR "${list}: ${name}: ${what}")
  set_property(GLOBAL PROPERTY KESTRIN_MANIFEST_ERRORS TRUE)
endfunction()

# Every bitmap a resource script names, as file names beside it.
function(kestrin_script_bitmaps script out)
  file(STRINGS ${script} lines REGEX "^[0-9]+ +BITMAP +\"[^\"]+\"")
  set(files "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[0-9]+ +BITMAP +\"([^\"]+)\".*" "\\1" file "${line}")
    list(APPEND files ${file})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(kestrin_module name)
  # Read from the arguments as written, so a note or a label may hold a ';'.
  cmake_parse_arguments(PARSE_ARGV 1 M "" "ARTWORK;RESOURCES;GAUGE;DLL;DESCRIPTION;BASE;BEHIND;LABEL;GROUP"
                        "SOURCE;PLACE;TOKENS;EVENTS;NAMED;NOTE")
  set(root ${KESTRIN_MANIFEST_ROOT})
  if(NOT name MATCHES "^[a-z][a-z0-9_]*$")
    kestrin_module_error("${name}" "a module's name is lower case letters, digits and _")
  endif()
  if(name IN_LIST KESTRIN_MODULES)
    kestrin_module_error(${name} "listed twice")
  endif()
  if(M_UNPARSED_ARGUMENTS)
    list(JOIN M_UNPARSED_ARGUMENTS " " words)
    kestrin_module_error(${name} "'${words}' is no part of a row (the keywords are at the head of cmake/module_manifest.cmake)")
  endif()

  if(NOT M_SOURCE)
    kestrin_module_error(${name} "no SOURCE")
  endif()
  set(sources "")
  foreach(source ${M_SOURCE})
    if(NOT EXISTS ${root}/${source})
      kestrin_module_error(${name} "its source ${source} is missing")
    endif()
    list(APPEND sources ${root}/${source})
  endforeach()

  if(M_ARTWORK AND M_RESOURCES)
    kestrin_module_error(${name} "ARTWORK draws resources/${name}/; a module with RESOURCES of its own has no ARTWORK")
  elseif(NOT M_ARTWORK AND NOT M_RESOURCES)
    kestrin_module_error(${name} "no ARTWORK (the picture set of tools/artwork that draws its bitmaps) and no RESOURCES")
  endif()
  set(resources ${root}/resources/${name})
  if(M_RESOURCES)
    get_filename_component(resources ${M_RESOURCES} ABSOLUTE BASE_DIR ${root})
  endif()
  # The artwork program is built with the rows read but the resources not yet
  # there, to draw them.
  if(NOT KESTRIN_MANIFEST_WITHOUT_RESOURCES)
    file(RELATIVE_PATH script ${root} ${resources}/${name}.rc)
    set(draw "")
    if(M_ARTWORK)
      set(draw "; ./build.sh artwork draws it from its artwork (${M_ARTWORK})")
    endif()
    if(NOT EXISTS ${resources}/${name}.rc)
      kestrin_module_error(${name} "its resource script ${script} is missing${draw}")
    else()
      kestrin_configure_depends(${resources}/${name}.rc)
      kestrin_script_bitmaps(${resources}/${name}.rc bitmaps)
      foreach(bitmap ${bitmaps})
        if(NOT EXISTS ${resources}/${bitmap})
          file(RELATIVE_PATH missing ${root} ${resources}/${bitmap})
          kestrin_module_error(${name} "${missing}, named by ${script}, is missing${draw}")
        endif()
      endforeach()
    endif()
  endif()

  if(NOT M_GAUGE)
    set(M_GAUGE KESTRIN)
  endif()
  if(NOT M_DLL)
    set(M_DLL ${M_GAUGE}.gau)
  endif()
  if(NOT M_DESCRIPTION)
    kestrin_module_error(${name} "no DESCRIPTION (what the module is, as Windows' file properties show it)")
  endif()
  if(NOT M_BASE)
    kestrin_module_error(${name} "no BASE (its preferred load address, such as 0x61000000)")
  elseif(NOT M_BASE MATCHES "^0x[0-9a-f]+$")
    kestrin_module_error(${name} "BASE is an address in hexadecimal, such as 0x61000000, not '${M_BASE}'")
  else()
    math(EXPR address "${M_BASE}")
    math(EXPR low "${address} % 65536")
    get_property(bases GLOBAL PROPERTY KESTRIN_MANIFEST_BASES)
    list(FIND bases ${M_BASE} at)
    if(NOT low EQUAL 0)
      kestrin_module_error(${name} "BASE ${M_BASE} is not a multiple of 0x10000, where Windows places a module")
    elseif(address LESS 268435456 OR address GREATER_EQUAL 2147483648)
      kestrin_module_error(${name} "BASE ${M_BASE} lies outside 0x10000000 to 0x7fff0000, where a module is placed")
    elseif(NOT at EQUAL -1)
      math(EXPR owner "${at} + 1")
      list(GET bases ${owner} owner)
      kestrin_module_error(${name} "BASE ${M_BASE} is also ${owner}'s: each module has an address of its own")
    endif()
    set_property(GLOBAL APPEND PROPERTY KESTRIN_MANIFEST_BASES ${M_BASE} ${name})
  endif()
  list(LENGTH M_PLACE place_words)
  if(M_PLACE AND NOT (place_words EQUAL 2 AND M_PLACE MATCHES "^-?[0-9]+;-?[0-9]+$"))
    kestrin_module_error(${name} "PLACE takes x and y, whole numbers, not '${M_PLACE}'")
  endif()
  if(M_BEHIND AND NOT M_BEHIND MATCHES "^(screen|case)$")
    kestrin_module_error(${name} "BEHIND is screen or case, not '${M_BEHIND}'")
  endif()
  foreach(number ${M_TOKENS} ${M_EVENTS})
    if(NOT number MATCHES "^[0-9]+$")
      kestrin_module_error(${name} "TOKENS and EVENTS are numbers; '${number}' is not one")
    endif()
  endforeach()

  foreach(field SOURCE ARTWORK GAUGE DLL DESCRIPTION BASE PLACE BEHIND LABEL GROUP TOKENS EVENTS NAMED NOTE)
    set(KESTRIN_MODULE_${name}_${field} "${M_${field}}" PARENT_SCOPE)
  endforeach()
  set(KESTRIN_MODULE_${name}_SOURCES ${sources} PARENT_SCOPE)
  set(KESTRIN_MODULE_${name}_RESOURCES ${resources} PARENT_SCOPE)
  set(KESTRIN_MODULES ${KESTRIN_MODULES} ${name} PARENT_SCOPE)
endfunction()

# A C++ string literal of a row's text.
function(kestrin_cxx_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The workbench's table of the rows (host/panel/module_manifest.h).
function(kestrin_write_module_table output)
  set(arrays "")
  set(rows "")
  foreach(name ${KESTRIN_MODULES})
    set(spans "")
    foreach(field TOKENS EVENTS NAMED)
      string(TOLOWER ${field} kind)
      if(KESTRIN_MODULE_${name}_${field})
        if(field STREQUAL NAMED)
          set(items "")
          foreach(n IN LISTS KESTRIN_MODULE_${name}_NAMED)
            kestrin_cxx_string("${n}" item)
            list(APPEND items "${item}")
          endforeach()
          list(JOIN items ", " items)
          string(APPEND arrays "constexpr std::string_view ${name}_${kind}[] = {${items}};\n")
        else()
          list(JOIN KESTRIN_MODULE_${name}_${field} ", " items)
          string(APPEND arrays "constexpr UINT32 ${name}_${kind}[] = {${items}};\n")
        endif()
        string(APPEND spans ", ${name}_${kind}")
      else()
        string(APPEND spans ", {}")
      endif()
    endforeach()
    set(place "false, 0, 0")
    if(KESTRIN_MODULE_${name}_PLACE)
      list(JOIN KESTRIN_MODULE_${name}_PLACE ", " xy)
      set(place "true, ${xy}")
    endif()
    kestrin_cxx_string("${KESTRIN_MODULE_${name}_GAUGE}" gauge)
    kestrin_cxx_string("${KESTRIN_MODULE_${name}_DESCRIPTION}" description)
    kestrin_cxx_string("${KESTRIN_MODULE_${name}_BEHIND}" behind)
    kestrin_cxx_string("${KESTRIN_MODULE_${name}_LABEL}" label)
    kestrin_cxx_string("${KESTRIN_MODULE_${name}_GROUP}" group)
    string(APPEND rows "    {\"${name}\", ${gauge}, ${description}, ${place}, ${behind}, ${label}, ${group}${spans}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"// Written by cmake/module_manifest.cmake from modules.cmake: change that file, not this one.
#include \"panel/module_manifest.h\"

namespace kestrin {

namespace {

@arrays@
// clang-format off
constexpr ModuleRow rows[] = {
@rows@};
// clang-format on

} // namespace

std::span<const ModuleRow> module_manifest() { return rows; }

} // namespace kestrin
")
endfunction()

# The artwork program's list of which module takes which picture set (tools/artwork/catalog.h).
function(kestrin_write_artwork_table output)
  set(rows "")
  foreach(name ${KESTRIN_MODULES})
    if(KESTRIN_MODULE_${name}_ARTWORK)
      string(APPEND rows "      {\"${name}\", \"${KESTRIN_MODULE_${name}_ARTWORK}\"},\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"// Written by cmake/module_manifest.cmake from modules.cmake: change that file, not this one.
#include \"catalog.h\"

namespace artwork {

const std::vector<ModuleArtwork>& module_artwork() {
  static const std::vector<ModuleArtwork> rows = {
@rows@  };
  return rows;
}

} // namespace artwork
")
endfunction()

# The package's panel.cfg excerpt: package/panel.cfg.in, its gauge lines
# written where it says @GAUGES@, each module's note above its line, and the
# name of its window's background bitmap where it says @BACKGROUND@.
set(KESTRIN_PANEL_BACKGROUND kestrin_panel.bmp)
function(kestrin_write_panel_excerpt output)
  set(template ${KESTRIN_MANIFEST_ROOT}/package/panel.cfg.in)
  file(READ ${template} text)
  set(lines "")
  set(number 0)
  foreach(name ${KESTRIN_MODULES})
    if(NOT KESTRIN_MODULE_${name}_PLACE)
      continue()
    endif()
    if(KESTRIN_MODULE_${name}_NOTE)
      string(APPEND lines "\n")
      foreach(note IN LISTS KESTRIN_MODULE_${name}_NOTE)
        string(APPEND lines "// ${note}\n")
      endforeach()
    endif()
    list(JOIN KESTRIN_MODULE_${name}_PLACE ", " xy)
    set(id ${number})
    if(number LESS 10)
      set(id "0${number}")
    endif()
    string(APPEND lines "gauge${id}=${name}!${KESTRIN_MODULE_${name}_GAUGE}, ${xy}\n")
    math(EXPR number "${number} + 1")
  endforeach()
  string(REPLACE "@GAUGES@\n" "${lines}" text "${text}")
  string(REPLACE "@BACKGROUND@" "${KESTRIN_PANEL_BACKGROUND}" text "${text}")
  file(WRITE ${output}.tmp "${text}")
  file(COPY_FILE ${output}.tmp ${output} ONLY_IF_DIFFERENT)
  file(REMOVE ${output}.tmp)
  kestrin_configure_depends(${template})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(MANIFEST)
    set(KESTRIN_MANIFEST ${MANIFEST})
  endif()
  include(${KESTRIN_MANIFEST})
  get_property(errors GLOBAL PROPERTY KESTRIN_MANIFEST_ERRORS)
  if(errors)
    message(FATAL_ERROR "${KESTRIN_MANIFEST} has the errors above; nothing written")
  endif()
  if(NAMES)
    list(JOIN KESTRIN_MODULES "\n" names)
    file(WRITE ${NAMES} "${names}\n")
  endif()
  if(EXCERPT)
    kestrin_write_panel_excerpt(${EXCERPT})
  endif()
endif()
