# The Raskel device kernel, linked into the host core for the device table.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_raskel STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_raskel.cpp)
  target_include_directories(qiv_dev_raskel PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_raskel PUBLIC qiv_basis qiv_raskel qiv_audiopfad PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_raskel)
endif()
