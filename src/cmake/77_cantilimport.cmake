# The Cantil voice-set import: its signal routines, vowel classes, take
# checks, tone ordering, set files, take search and set placement (no JUCE; reached by its tests through the
# internal header).
add_library(qiv_cantilimport STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilAnalyse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilVokal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilTon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilSatzDateien.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilPlatz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilKandidaten.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilZusammenbau.cpp)
target_include_directories(qiv_cantilimport PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../cantil)
target_link_libraries(qiv_cantilimport PRIVATE qiv_warnungen)
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilAnalyse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilVokal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilTon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilKandidaten.cpp PROPERTIES COMPILE_OPTIONS "-O3")

# The import run itself decodes with JUCE's readers and the FFmpeg reader.
if(TARGET qiv_audioformate)
  add_library(qiv_cantileinlesen STATIC ${CMAKE_CURRENT_LIST_DIR}/../cantil/CantilEinlesen.cpp)
  target_include_directories(qiv_cantileinlesen PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../cantil)
  target_link_libraries(qiv_cantileinlesen PUBLIC qiv_cantilimport qiv_audioformate PRIVATE qiv_warnungen)
endif()
