# The Cantil device: its kernel with the factory loader, the user slot
# watcher and the import run, linked into the host core for the device table.
if(NOT QIV_NUR_KERN AND TARGET qiv_cantileinlesen)
  add_library(qiv_dev_cantil STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_cantil.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../dev_cantil_anzeige.cpp)
  target_include_directories(qiv_dev_cantil PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dev_cantil PUBLIC qiv_basis qiv_cantil qiv_dateien qiv_cantileinlesen PRIVATE qiv_warnungen)
  target_link_libraries(qiv_panthal PUBLIC qiv_dev_cantil)
endif()
