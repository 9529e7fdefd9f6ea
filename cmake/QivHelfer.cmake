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

# A libFuzzer target (clang, QIV_FUZZ=ON only); CTest runs it for RUNS inputs.
function(qiv_fuzz name)
  cmake_parse_arguments(A "" "RUNS" "SOURCES;LIBS" ${ARGN})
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
  add_test(NAME ${name} COMMAND ${name} -runs=${A_RUNS} -max_len=4096 -rss_limit_mb=4096)
  set_tests_properties(${name} PROPERTIES TIMEOUT 1200 LABELS "fuzz")
  set_property(GLOBAL APPEND PROPERTY QIV_ZIELE_fuzz ${name})
endfunction()

# Targets ziele_san, ziele_tsan, ziele_fuzz: what each sanitizer build compiles.
function(qiv_sammelziele)
  foreach(l san tsan fuzz)
    get_property(z GLOBAL PROPERTY QIV_ZIELE_${l})
    add_custom_target(ziele_${l})
    if(z)
      add_dependencies(ziele_${l} ${z})
    endif()
  endforeach()
endfunction()
