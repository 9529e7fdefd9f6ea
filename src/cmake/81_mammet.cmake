# The Mammet device: its kernel with the sound choice and loader, linked into
# the host core so that the device table can build it.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_mammet STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_mammet.cpp)
  target_include_directories(qiv_dev_mammet PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_mammet PUBLIC qiv_basis qiv_mammet qiv_sampleordner qiv_dateien PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_mammet)
endif()
