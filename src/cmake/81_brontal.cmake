# The Brontal device: its kernel adapter sits in the host core, whose hub it
# reads for the chord generator's articulations.
if(NOT QIV_NUR_KERN)
  target_sources(qiv_panthal PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../dev_brontal.cpp)
  target_link_libraries(qiv_panthal PUBLIC qiv_brontal)
endif()
