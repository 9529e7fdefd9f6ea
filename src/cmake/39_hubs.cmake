# The hubs one tarn512 host shares with the devices of its chain, on their
# own so that device kernels built outside the host core can subscribe.
if(NOT QIV_NUR_KERN)
  add_library(qiv_hubs STATIC ${CMAKE_CURRENT_LIST_DIR}/../PanthalHubs.cpp)
  target_include_directories(qiv_hubs PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_hubs PRIVATE qiv_warnungen)
endif()
