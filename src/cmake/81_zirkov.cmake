# The Zirkov device: its kernel with the sample slots and file exchange,
# linked into the host core so that the device table can build it.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_zirkov STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_zirkov.cpp)
  target_include_directories(qiv_dev_zirkov PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  # The hit hub lives in the host core: the two static libraries need each other.
  target_link_libraries(qiv_dev_zirkov PUBLIC qiv_basis qiv_zirkov qiv_sampleordner qiv_dateien qiv_taktfunk qiv_panthal
                        PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_zirkov)
endif()
