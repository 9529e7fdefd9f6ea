# The device processor: every kernel-based device, the host processor and the
# test bundles link it. The state-block reader needs no JUCE, so it can be
# fuzzed on its own.
add_library(qiv_geraet_zustand STATIC ${CMAKE_CURRENT_LIST_DIR}/../QivZustand.cpp)
target_include_directories(qiv_geraet_zustand PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(qiv_geraet_zustand PRIVATE qiv_warnungen)

if(NOT QIV_NUR_KERN)
  add_library(qiv_geraet STATIC
    ${CMAKE_CURRENT_LIST_DIR}/../QivFloat.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../QivProcessor.cpp)
  target_include_directories(qiv_geraet PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_geraet PUBLIC qiv_juce qiv_basis qiv_geraet_zustand qiv_audiopfad PRIVATE qiv_warnungen)
endif()
