# The Zephal device: its kernel with the logic thread and the script's
# exchange, linked into the host core so that the device table can build it.
if(NOT QIV_NUR_KERN)
  add_library(qiv_dev_zephal STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_zephal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../dev_zephal_befehle.cpp)
  target_include_directories(qiv_dev_zephal PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_zephal PUBLIC qiv_basis qiv_skript qiv_maestrelmeldung qiv_dev_zirkov
                        PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_zephal)
endif()
