# The Tamberl device: its kernel around the synthesis engine, linked into the
# host core so that the device table can build it.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_tamberl STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_tamberl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../dev_tamberl_zustand.cpp ${CMAKE_CURRENT_LIST_DIR}/../dev_tamberl_lader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../dev_tamberl_stimmen.cpp ${CMAKE_CURRENT_LIST_DIR}/../dev_tamberl_seite.cpp)
  target_include_directories(qiv_dev_tamberl PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_tamberl PUBLIC qiv_basis qiv_tamberl qiv_tamberl_muster PRIVATE qiv_juce qiv_dateien qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_tamberl)
endif()
