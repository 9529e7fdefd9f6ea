# The Colvane device: its kernel with the fit worker and the sample folder,
# linked into the host core for the device table.
if(NOT QIV_NUR_KERN AND TARGET qiv_colvanefit)
  add_library(qiv_dev_colvane STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_colvane.cpp)
  target_include_directories(qiv_dev_colvane PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_colvane PUBLIC qiv_basis qiv_colvane qiv_colvanefit qiv_sampleordner
                        PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_colvane)
endif()
