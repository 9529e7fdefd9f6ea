# The Hettle device: its kernel with the sample loader and the folder browser,
# linked into the host core so that the device table can build it.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_hettle STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_hettle.cpp)
  target_include_directories(qiv_dev_hettle PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_hettle PUBLIC qiv_basis qiv_hettle qiv_sampleordner qiv_dateien PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_hettle)
endif()
