# The Maestrel's bus channel writer and MTS-ESP master, compiled into the
# processor library that both Maestrel bundles link.
if(TARGET qiv_maestrel_proc)
  target_sources(qiv_maestrel_proc PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/MaestrelBus.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MaestrelKanal.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MtsMeister.cpp)
  target_link_libraries(qiv_maestrel_proc PUBLIC qiv_bus qiv_basis ${CMAKE_DL_LIBS})
endif()
