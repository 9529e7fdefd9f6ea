# The Tessaro device: its kernel adapter, linked into the host core so that
# the device table can build it.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_tessaro STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_tessaro.cpp)
  target_include_directories(qiv_dev_tessaro PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_tessaro PUBLIC qiv_basis qiv_tessaro PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_tessaro)
endif()
