# The Clippet device: its kernel around the sample player engine, linked into
# the host core so that the device table can build it.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_clippet STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_clippet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../dev_clippet_start.cpp ${CMAKE_CURRENT_LIST_DIR}/../dev_clippet_lader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../dev_clippet_passend.cpp ${CMAKE_CURRENT_LIST_DIR}/../dev_clippet_zustand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../dev_clippet_anzeige.cpp ${CMAKE_CURRENT_LIST_DIR}/../dev_clippet_suche.cpp)
  target_include_directories(qiv_dev_clippet PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_clippet PUBLIC qiv_basis qiv_clippet qiv_dateien qiv_sampleordner qiv_samplescan PRIVATE qiv_warnungen)
  if(TARGET qiv_sampleindex)
    target_link_libraries(qiv_dev_clippet PUBLIC qiv_sampleindex)
  endif()
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_clippet)
endif()
