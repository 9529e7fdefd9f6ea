# The device audio path without JUCE: converters between the host rate and
# 48000 Hz, the converted rendering, key and bus following, chain layers.
add_library(qiv_audiopfad STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../Resampler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Umsetzer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Folge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Kette.cpp)
target_include_directories(qiv_audiopfad PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(qiv_audiopfad PUBLIC qiv_basis qiv_bus PRIVATE qiv_warnungen)
set_target_properties(qiv_audiopfad PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
