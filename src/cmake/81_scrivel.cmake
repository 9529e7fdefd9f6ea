# The Scrivel device: its kernel with the command channel, the analysis
# thread and the table display, linked into the host core for the device table.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_scrivel STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_scrivel.cpp)
  target_include_directories(qiv_dev_scrivel PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_scrivel PUBLIC qiv_basis qiv_scrivel qiv_sampleordner qiv_audioformate
                        PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_scrivel)
endif()
