# The Maestrel: one processor library, two bundles ("tarn maestrel" with a
# stereo output, "tarn maestrel MIDI" as a MIDI effect without audio buses).
# The MIDI variant is a VST3 bundle: the Audio Unit wrapper it ships as on
# macOS cannot be built on Linux, so that build is left out here.
if(TARGET qiv_maestrel_kern AND TARGET qiv_juce)
  add_library(qiv_maestrel_proc STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/Abschn.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MaestrelProcessor.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MaestrelAkkorde.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MaestrelModi.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MaestrelZustand.cpp)
  target_include_directories(qiv_maestrel_proc PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/maestrel)
  target_link_libraries(qiv_maestrel_proc PUBLIC qiv_maestrel_kern qiv_juce PRIVATE qiv_warnungen)
  set_target_properties(qiv_maestrel_proc PROPERTIES POSITION_INDEPENDENT_CODE TRUE
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)

  qiv_plugin(tarn_maestrel NAME "tarn maestrel" CODE Mstl MIDI_EIN MIDI_AUS
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MaestrelEinstieg.cpp
    LIBS qiv_maestrel_proc)
  qiv_plugin(tarn_maestrel_midi NAME "tarn maestrel MIDI" CODE Mstm MIDI_EIN MIDI_AUS MIDI_EFFECT
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MaestrelEinstieg.cpp
    LIBS qiv_maestrel_proc)
  target_compile_definitions(tarn_maestrel_midi PRIVATE QIV_MAESTREL_MIDI=1)
else()
  message(STATUS "Maestrel bundles skipped: they need JUCE and the music-theory library")
endif()
