find_package(Threads REQUIRED)

# The Zirkov Notes device kernel, linked into the host core for the device table.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_zirkovnotes STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_zirkovnotes.cpp)
  target_include_directories(qiv_dev_zirkovnotes PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  # The hit hub lives in the host core: the two static libraries need each other.
  target_link_libraries(qiv_dev_zirkovnotes PUBLIC qiv_basis qiv_zirkovnotes qiv_maestrelmeldung qiv_panthal
                        PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_zirkovnotes)
endif()
