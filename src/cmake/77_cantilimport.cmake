# The Cantil voice-set import: its signal routines, vowel classes, take
# checks, tone ordering, set files, take search and set placement (no JUCE; reached by its tests through the
# internal header).
add_library(qiv_cantilimport STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilAnalyse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilVokal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilTon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilSatzDateien.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilPlatz.cpp)
target_include_directories(qiv_cantilimport PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../cantil)
target_link_libraries(qiv_cantilimport PRIVATE qiv_warnungen)
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilAnalyse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilVokal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilTon.cpp PROPERTIES COMPILE_OPTIONS "-O3")
