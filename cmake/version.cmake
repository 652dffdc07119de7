# The version the release carries: the same words in every module's version
# resource, in kestrin-panel --version, in INSTALL.txt and in the zips' names.
# The number is the project's own (project(kestrin VERSION ...) in
# CMakeLists.txt); git only adds to it between releases:
#
#   on the tag 1.0.0 (or v1.0.0)       1.0.0
#   5 commits after that tag           1.0.0+5.gabc1234   (the 5 commits since, the commit's first 7 digits)
#   before that tag is made            1.0.0-pre+gabc1234
#   no git at hand (a source archive)  1.0.0
#
# A pilot reads the release's number first; whatever follows a '+' says the
# package was built from a later commit, and which one. The commit is always
# 7 digits, so every clone spells it alike.
#
# kestrin_version(<number> <string-var> <commits-var>) sets the string and the
# count of commits since the tag (0 on the tag and before it), and, in a
# configure step, makes the build configure again when a commit or a tag is made.
#
# Run as a script it prints the version:  cmake -P cmake/version.cmake

function(kestrin_version number out_string out_commits)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR} DIRECTORY)
  set(version ${number})
  set(commits 0)
  find_program(KESTRIN_GIT git)
  if(KESTRIN_GIT AND EXISTS ${root}/.git)
    execute_process(COMMAND ${KESTRIN_GIT} describe --tags --long --abbrev=40 --match ${number} --match v${number}
                    WORKING_DIRECTORY ${root} OUTPUT_VARIABLE described ERROR_QUIET RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND described MATCHES "-([0-9]+)-g([0-9a-f]+)$")
      set(commits ${CMAKE_MATCH_1})
      string(SUBSTRING ${CMAKE_MATCH_2} 0 7 commit)
      if(NOT commits EQUAL 0)
        set(version "${number}+${commits}.g${commit}")
      endif()
    else()
      execute_process(COMMAND ${KESTRIN_GIT} rev-parse HEAD WORKING_DIRECTORY ${root}
                      OUTPUT_VARIABLE head ERROR_QUIET RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT failed AND head MATCHES "^[0-9a-f]+$")
        string(SUBSTRING ${head} 0 7 commit)
        set(version "${number}-pre+g${commit}")
      endif()
    endif()
    if(NOT CMAKE_SCRIPT_MODE_FILE)
      kestrin_version_depends(${root})
    endif()
  endif()
  set(${out_string} ${version} PARENT_SCOPE)
  set(${out_commits} ${commits} PARENT_SCOPE)
endfunction()

# What git changes when a commit or a tag is made here: HEAD, the branch's
# ref (or, while it is packed, the packed refs and its folder) and the tags'
# folder. Not the folder of every branch, which any commit in a shared
# repository touches.
function(kestrin_version_depends root)
  execute_process(COMMAND ${KESTRIN_GIT} rev-parse --absolute-git-dir --git-common-dir --symbolic-full-name HEAD
                  WORKING_DIRECTORY ${root} OUTPUT_VARIABLE lines ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" lines "${lines}")
  list(LENGTH lines count)
  if(count LESS 2)
    return()
  endif()
  list(GET lines 0 git_dir)
  list(GET lines 1 common)
  get_filename_component(common ${common} ABSOLUTE BASE_DIR ${root})
  set(files ${git_dir}/HEAD ${common}/refs/tags)
  if(count GREATER 2)
    list(GET lines 2 ref)
    if(ref MATCHES "^refs/" AND EXISTS ${common}/${ref})
      list(APPEND files ${common}/${ref})
    elseif(ref MATCHES "^refs/")
      get_filename_component(ref_dir ${common}/${ref} DIRECTORY)
      list(APPEND files ${common}/packed-refs ${ref_dir})
    endif()
  endif()
  foreach(file ${files})
    if(EXISTS ${file})
      set_property(DIRECTORY ${root} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endif()
  endforeach()
endfunction()

# A Windows file's version resource (cmake/version_resource.rc.in), compiled
# into target: the version, the file's own name and what it is, as Windows'
# file properties show them. TYPE is DLL or APP.
function(kestrin_version_resource target)
  cmake_parse_arguments(V "" "NAME;FILE;DESCRIPTION;PRODUCT;TYPE" "" ${ARGN})
  string(REPLACE "\"" "\"\"" KESTRIN_RC_DESCRIPTION "${V_DESCRIPTION}")
  set(KESTRIN_RC_NAME ${V_NAME})
  set(KESTRIN_RC_FILE ${V_FILE})
  set(KESTRIN_RC_PRODUCT ${V_PRODUCT})
  string(REPLACE "." "," KESTRIN_RC_NUMBERS "${PROJECT_VERSION}")
  # The fourth number holds 16 bits.
  set(commits ${KESTRIN_VERSION_COMMITS})
  if(commits GREATER 65535)
    set(commits 65535)
  endif()
  set(KESTRIN_RC_NUMBERS "${KESTRIN_RC_NUMBERS},${commits}")
  # A build before its release's tag is marked a pre-release (VS_FF_PRERELEASE).
  set(KESTRIN_RC_FLAGS 0x0)
  if(KESTRIN_VERSION MATCHES "-pre")
    set(KESTRIN_RC_FLAGS 0x2)
  endif()
  set(KESTRIN_RC_TYPE 0x2)
  if(V_TYPE STREQUAL APP)
    set(KESTRIN_RC_TYPE 0x1)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
  get_filename_component(root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
  file(STRINGS ${root}/CMakeLists.txt project_line REGEX "^project\\(kestrin VERSION [0-9]+\\.[0-9]+\\.[0-9]+ ")
  if(NOT project_line MATCHES "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
    message(FATAL_ERROR "CMakeLists.txt: no project(kestrin VERSION x.y.z ...) line")
  endif()
  kestrin_version(${CMAKE_MATCH_1} version commits)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${version})
endif()
