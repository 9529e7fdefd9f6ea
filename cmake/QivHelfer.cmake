# Adds every sub-folder of the current source folder that has a CMakeLists.txt.
function(qiv_unterordner)
  file(GLOB kinder LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT kinder)
  foreach(k ${kinder})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${k} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${k}/CMakeLists.txt)
      add_subdirectory(${k})
    endif()
  endforeach()
endfunction()

# Includes every *.cmake fragment of a folder, sorted, so that areas that
# share a folder (src/) never edit the same list file.
macro(qiv_fragmente ordner)
  file(GLOB _qiv_frag ${ordner}/*.cmake)
  list(SORT _qiv_frag)
  foreach(_f ${_qiv_frag})
    include(${_f})
  endforeach()
endmacro()

# A GoogleTest executable registered with CTest.
#   LABELS san   also run in the AddressSanitizer+UBSan build
#   LABELS tsan  also run in the ThreadSanitizer build
# The labels also collect the targets that the sanitizer builds compile.
function(qiv_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
  # Under ThreadSanitizer every test may reach JavaScriptCore (the device table
  # holds script devices), whose own locks the sanitizer cannot see.
  if(QIV_SANITIZE STREQUAL "thread" AND NOT "${A_SOURCES}" MATCHES "JscSanitizer.cpp")
    list(APPEND A_SOURCES ${PROJECT_SOURCE_DIR}/tests/skript/JscSanitizer.cpp)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main qiv_warnungen)
  add_test(NAME ${name} COMMAND ${name} ${A_ARGS})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "alle;${A_LABELS}")
  foreach(l ${A_LABELS})
    set_property(GLOBAL APPEND PROPERTY QIV_ZIELE_${l} ${name})
  endforeach()
endfunction()

# A libFuzzer target (clang, QIV_FUZZ=ON only); CTest runs it for RUNS inputs
# or QIV_FUZZ_SEKUNDEN seconds, whichever ends first (a slow machine's run
# stays bounded), starting from its seeds:
#   SAMEN file.cpp  a program (tests/FuzzSamen.h) that writes valid inputs with
#                   the project's own writers at build time, and a dictionary
#                   of the format's key words; it gets the target's LIBS and
#                   its SOURCES but the first (the fuzz entry)
#   samen/<name>/   beside the list file: kept inputs (earlier findings)
#   MAXLEN n        the longest input (4096 unless given)
set(QIV_FUZZ_SEKUNDEN 30 CACHE STRING "Longest run of one fuzz target in CTest, in seconds")
function(qiv_fuzz name)
  cmake_parse_arguments(A "" "RUNS;SAMEN;MAXLEN" "SOURCES;LIBS" ${ARGN})
  if(NOT QIV_FUZZ)
    return()
  endif()
  if(NOT A_RUNS)
    set(A_RUNS 100000)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  # New inputs go to a folder of the build; the seeds are only read.
  set(korpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_korpus)
  file(MAKE_DIRECTORY ${korpus})
  if(NOT A_MAXLEN)
    set(A_MAXLEN 4096)
  endif()
  set(argumente -runs=${A_RUNS} -max_total_time=${QIV_FUZZ_SEKUNDEN} -max_len=${A_MAXLEN} -rss_limit_mb=4096)
  set(ordner ${korpus})
  if(A_SAMEN)
    set(quellen ${A_SOURCES})
    list(REMOVE_AT quellen 0)
    add_executable(${name}_schreiber ${A_SAMEN} ${quellen})
    target_include_directories(${name}_schreiber PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name}_schreiber PRIVATE ${A_LIBS})
    set(samen ${CMAKE_CURRENT_BINARY_DIR}/${name}_samen)
    add_custom_command(OUTPUT ${samen}.dict
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${samen}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${samen}
      COMMAND ${name}_schreiber ${samen} ${samen}.dict
      DEPENDS ${name}_schreiber
      COMMENT "Seed inputs for ${name}"
      VERBATIM)
    add_custom_target(${name}_samen DEPENDS ${samen}.dict)
    add_dependencies(${name} ${name}_samen)
    list(APPEND argumente -dict=${samen}.dict)
    list(APPEND ordner ${samen})
  endif()
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/samen/${name})
    list(APPEND ordner ${CMAKE_CURRENT_SOURCE_DIR}/samen/${name})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${argumente} ${ordner})
  set_tests_properties(${name} PROPERTIES TIMEOUT 1200 LABELS "fuzz")
  set_property(GLOBAL APPEND PROPERTY QIV_ZIELE_fuzz ${name})
endfunction()

# Project libraries a fuzz target links, directly or through others, get
# coverage instrumentation too, so the fuzzer sees inside the code it drives.
# JUCE and system libraries stay as they are.
function(qiv_fuzz_abdeckung ziel)
  get_property(gesehen GLOBAL PROPERTY QIV_FUZZ_ABGEDECKT)
  get_target_property(libs ${ziel} LINK_LIBRARIES)
  get_target_property(typ ${ziel} TYPE)
  if(NOT typ STREQUAL "EXECUTABLE")
    get_target_property(ilibs ${ziel} INTERFACE_LINK_LIBRARIES)
    if(ilibs)
      list(APPEND libs ${ilibs})
    endif()
  endif()
  foreach(l ${libs})
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
    if(NOT TARGET ${l} OR l STREQUAL "qiv_juce" OR l IN_LIST gesehen)
      continue()
    endif()
    get_target_property(importiert ${l} IMPORTED)
    get_target_property(quellen ${l} SOURCE_DIR)
    if(importiert OR NOT quellen MATCHES "^${PROJECT_SOURCE_DIR}")
      continue()
    endif()
    list(APPEND gesehen ${l})
    set_property(GLOBAL PROPERTY QIV_FUZZ_ABGEDECKT ${gesehen})
    get_target_property(ltyp ${l} TYPE)
    if(ltyp MATCHES "^(STATIC|SHARED|OBJECT|MODULE)_LIBRARY$")
      target_compile_options(${l} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    qiv_fuzz_abdeckung(${l})
    get_property(gesehen GLOBAL PROPERTY QIV_FUZZ_ABGEDECKT)
  endforeach()
endfunction()

# Targets ziele_san, ziele_tsan, ziele_fuzz: what each sanitizer build compiles.
function(qiv_sammelziele)
  if(COMMAND qiv_pch_verteilen)
    qiv_pch_verteilen()
  endif()
  if(QIV_FUZZ)
    get_property(z GLOBAL PROPERTY QIV_ZIELE_fuzz)
    foreach(f ${z})
      qiv_fuzz_abdeckung(${f})
    endforeach()
  endif()
  foreach(l san tsan fuzz)
    get_property(z GLOBAL PROPERTY QIV_ZIELE_${l})
    add_custom_target(ziele_${l})
    if(z)
      add_dependencies(ziele_${l} ${z})
    endif()
  endforeach()
endfunction()
