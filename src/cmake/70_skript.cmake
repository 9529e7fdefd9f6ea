# The script runtime: JavaScriptCore contexts, the embedded script texts of
# scripts/ and the QIVS engine. No JUCE, so engines and tests use it alone.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QIV_JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.0)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Every file below scripts/ becomes qivtarn::einb::<file name with dots as
# underscores>; the shim also answers to the name the sequencer engines use.
# Each pattern script is its engine file joined with the shared host layer.
set(QIV_SKRIPTE_DIR ${CMAKE_SOURCE_DIR}/scripts)
set(QIV_SKRIPTTABELLE ${CMAKE_SOURCE_DIR}/tools/skripttabelle/skripttabelle.py)
file(GLOB_RECURSE qiv_skripte CONFIGURE_DEPENDS LIST_DIRECTORIES false ${QIV_SKRIPTE_DIR}/*)
set(qiv_einb_aus ${CMAKE_CURRENT_BINARY_DIR}/einb)
# The file list is an input too, so that a removed file regenerates the table.
string(JOIN "\n" qiv_skripte_inhalt ${qiv_skripte})
file(CONFIGURE OUTPUT ${qiv_einb_aus}/skripte.liste CONTENT "${qiv_skripte_inhalt}\n" @ONLY)
add_custom_command(OUTPUT ${qiv_einb_aus}/Einb.h ${qiv_einb_aus}/Einb.cpp
  COMMAND ${Python3_EXECUTABLE} ${QIV_SKRIPTTABELLE} --wurzel ${QIV_SKRIPTE_DIR} --aus ${qiv_einb_aus}
          --alias qiv_logikshim_js=shim_js
          --verbinde seq_gradel_js=gradel_rezepte.js+gradel.js
          --verbinde seq_mabrik_js=mabrik.js+musterschicht.js+musterfolger.js
          --verbinde seq_quasten_js=quasten_muster.js+quasten.js+musterschicht.js+musterfolger.js
          --verbinde seq_lorrim_js=lorrim_presets.js+lorrim.js+musterschicht.js+musterfolger.js
          --verbinde seq_zibble_js=zibble_presets.js+zibble.js+musterschicht.js+musterfolger.js
          --verbinde seq_yendle_js=yendle_tabellen.js+yendle.js+musterschicht.js+musterfolger.js+yendle_geraet.js
          --verbinde zirkov_js=zirkov/zirkov_rhythmus.js+zirkov/zirkov_klang.js+zirkov/zirkov_schlag.js+zirkov/zirkov_karten.js+zirkov/zirkov_punkt.js+zirkov/zirkov_modell.js+zirkov/zirkov_morph.js+zirkov/zirkov_zustand.js+zirkov/zirkov_muster.js+zirkov/zirkov_host.js+zirkov/zirkov_bus.js+zirkov/zirkov_befehle.js+zirkov/zirkov_dateien.js
          --verbinde seq_logrith_js=logrith_presets.js+logrith.js+musterschicht.js+musterfolger.js
          --verbinde seq_vrell_js=vrell_daten.js+vrell.js+musterschicht.js+musterfolger.js
          --verbinde seq_ovelt_js=ovelt_presets.js+ovelt.js+musterfolger.js
          --verbinde seq_kobrast_js=kobrast.js+musterfolger.js
          --verbinde qiv_js=qiv/qiv_spiel.js+qiv/qiv_steuer.js+qiv/qiv_klang.js
          --verbinde zirkovnotes_js=zirkovnotes/zirkovnotes_namen.js+zirkovnotes/zirkovnotes_noten.js+zirkovnotes/zirkovnotes_folger.js
          --verbinde zephal_js=zephal/zephal_kreis.js+zephal/zephal_noten.js+zephal/zephal_planer.js+zephal/zephal_befehle.js+zephal/zephal_pole.js+zephal/zephal_daten.js+zephal/zephal_ziele.js+zephal/zephal_zustand.js+zephal/zephal_folgen.js+zephal/zephal_dateien.js
  DEPENDS ${QIV_SKRIPTTABELLE} ${CMAKE_SOURCE_DIR}/tools/webtabelle/webtabelle.py ${qiv_skripte}
          ${qiv_einb_aus}/skripte.liste
  COMMENT "Embedded script texts"
  VERBATIM)
# The bytes come in through .incbin: recompile when any script changes.
set_source_files_properties(${qiv_einb_aus}/Einb.cpp PROPERTIES OBJECT_DEPENDS "${qiv_skripte}")
add_library(qiv_einb STATIC ${qiv_einb_aus}/Einb.cpp ${qiv_einb_aus}/Einb.h)
target_include_directories(qiv_einb PUBLIC ${qiv_einb_aus})
set_target_properties(qiv_einb PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)

set(qiv_src ${CMAKE_CURRENT_LIST_DIR}/..)
add_library(qiv_skript STATIC ${qiv_src}/JsKontext.cpp)
target_include_directories(qiv_skript PUBLIC ${qiv_src})
target_link_libraries(qiv_skript PUBLIC PkgConfig::QIV_JSC qiv_einb qiv_basis PRIVATE qiv_warnungen)

add_library(qiv_qivmotor STATIC ${qiv_src}/QivMotor.cpp ${qiv_src}/QivParam.cpp ${qiv_src}/QivMotorSeq.cpp)
target_link_libraries(qiv_qivmotor PUBLIC qiv_skript PRIVATE qiv_warnungen)

# The script sequencer engine and the profiles built from the device scripts.
add_library(qiv_jsseq STATIC ${qiv_src}/JsSeqMotor.cpp ${qiv_src}/JsSeqSchichten.cpp ${qiv_src}/SeqProfile.cpp
  ${qiv_src}/SeqZahl.cpp ${qiv_src}/MumbelMotor.cpp)
target_link_libraries(qiv_jsseq PUBLIC qiv_skript PRIVATE qiv_warnungen)

# The sequencer insert: the worker thread and the audio-side hand-over, the
# bus follower and the clock relay.
if(TARGET qiv_juce)
  add_library(qiv_seqeinschub STATIC ${qiv_src}/SeqEinschub.cpp ${qiv_src}/SeqFolger.cpp ${qiv_src}/QivPresets.cpp)
  target_link_libraries(qiv_seqeinschub PUBLIC qiv_qivmotor qiv_jsseq qiv_juce qiv_bus qiv_taktfunk
    qiv_maestrel_kern qiv_audiopfad PRIVATE qiv_warnungen)
endif()

# The sequencer device processor and its "QIVSEQ" state.
if(TARGET qiv_seqeinschub)
  add_library(qiv_seqprozessor STATIC ${qiv_src}/QivSeqProcessor.cpp)
  target_link_libraries(qiv_seqprozessor PUBLIC qiv_seqeinschub qiv_basis PRIVATE qiv_warnungen)
endif()
