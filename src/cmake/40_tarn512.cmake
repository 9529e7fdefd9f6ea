# tarn512: the host core as a library (tests link it with devices of their
# own) and the bundle built from it.
if(NOT QIV_NUR_KERN)
  add_library(qiv_panthal STATIC
    ${CMAKE_CURRENT_LIST_DIR}/../PanthalProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../PanthalKette.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../PanthalMod.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../KettenGeraet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../PanthalZustand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../SlotParam.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Geraete.cpp)
  target_include_directories(qiv_panthal PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_panthal PUBLIC qiv_juce qiv_basis qiv_geraet qiv_seqprozessor qiv_hubs PRIVATE qiv_warnungen)

  qiv_plugin(tarn512 NAME "tarn512" CODE Tr51 IST_INSTRUMENT MIDI_EIN MIDI_AUS
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../PanthalEinstieg.cpp
    LIBS qiv_panthal)
endif()
