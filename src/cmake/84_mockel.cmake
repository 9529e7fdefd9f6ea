# The Mockel device: its kernel adapter, linked into the host core so that
# the device table can build it.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_mockel STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_mockel.cpp)
  target_include_directories(qiv_dev_mockel PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_mockel PUBLIC qiv_basis qiv_mockel PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_mockel)
endif()
