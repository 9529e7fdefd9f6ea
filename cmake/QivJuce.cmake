# The JUCE modules are compiled once into one static library that every
# plug-in, tool and test links (juce_gui_basics alone costs minutes).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QIV_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)

add_library(qiv_juce STATIC)
target_link_libraries(qiv_juce
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_gui_extra
    juce::juce_dsp
  PUBLIC
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PkgConfig::QIV_CODECS)
target_compile_definitions(qiv_juce
  PUBLIC
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  INTERFACE
    $<TARGET_PROPERTY:qiv_juce,COMPILE_DEFINITIONS>)
target_include_directories(qiv_juce INTERFACE $<TARGET_PROPERTY:qiv_juce,INCLUDE_DIRECTORIES>)
set_target_properties(qiv_juce PROPERTIES
  POSITION_INDEPENDENT_CODE TRUE
  VISIBILITY_INLINES_HIDDEN TRUE
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden)

# A VST3 bundle of ours. Plug-in client code is compiled per bundle; the
# modules come from qiv_juce.
function(qiv_plugin target)
  cmake_parse_arguments(A "MIDI_EFFECT;IST_INSTRUMENT;MIDI_EIN;MIDI_AUS" "NAME;CODE;SOURCES_VAR" "SOURCES;LIBS" ${ARGN})
  set(ist_synth FALSE)
  if(A_IST_INSTRUMENT)
    set(ist_synth TRUE)
  endif()
  juce_add_plugin(${target}
    PRODUCT_NAME "${A_NAME}"
    COMPANY_NAME "Qivtrone"
    BUNDLE_ID "com.qivtrone.${target}"
    PLUGIN_MANUFACTURER_CODE Qivt
    PLUGIN_CODE ${A_CODE}
    FORMATS VST3
    IS_SYNTH ${ist_synth}
    NEEDS_MIDI_INPUT ${A_MIDI_EIN}
    NEEDS_MIDI_OUTPUT ${A_MIDI_AUS}
    IS_MIDI_EFFECT ${A_MIDI_EFFECT}
    COPY_PLUGIN_AFTER_BUILD FALSE)
  target_sources(${target} PRIVATE ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} qiv_juce qiv_warnungen)
  target_compile_definitions(${target} PRIVATE JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=1)
endfunction()

# The JUCE modules are linked into every bundle, tool and test, so what they
# carry is paid dozens of times per build folder. They get one section per
# function and datum, so that each link keeps only what it reaches, and line
# tables only (enough for backtraces and sanitizer reports) instead of full
# debug information. In the AddressSanitizer build they also go without UBSan
# check data (its source locations and type records made each executable
# ~100 MB larger; UBSan would flag JUCE's FLAC reader shifting negative samples
# and its GIF reader indexing before its buffer, so it was partly off there
# anyway) and at -O1 instead of -O0; AddressSanitizer still covers them.
# JUCE's recommended config flags are left out: they only repeat the build
# type's -g -O0 or -O3, after everything else, and would undo this.
target_compile_options(qiv_juce PRIVATE -g1 -ffunction-sections -fdata-sections)
if(QIV_SANITIZE STREQUAL "address")
  target_compile_options(qiv_juce PRIVATE -fno-sanitize=undefined $<$<CONFIG:Debug>:-O1>)
endif()

# Most of a JUCE-using translation unit's time goes to parsing the module
# headers. Every target of ours that includes them reuses one precompiled
# header per kind of code (position-independent for libraries, -fPIE for
# executables: GCC rejects a header precompiled for the other). GCC only;
# plug-in targets keep their own per-plug-in macros and are left as they are.
option(QIV_PCH "Precompile the JUCE headers once per build folder (GCC)" ON)
set(qiv_pch_kopf <juce_audio_processors/juce_audio_processors.h> <juce_audio_formats/juce_audio_formats.h>)
if(QIV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_library(qiv_juce_pch_pic OBJECT ${CMAKE_CURRENT_LIST_DIR}/QivPchLeer.cpp)
  add_library(qiv_juce_pch_pie OBJECT ${CMAKE_CURRENT_LIST_DIR}/QivPchLeer.cpp)
  set_target_properties(qiv_juce_pch_pie PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(qiv_juce_pch_pie PRIVATE -fPIE)
  foreach(p qiv_juce_pch_pic qiv_juce_pch_pie)
    target_link_libraries(${p} PRIVATE qiv_juce)
    target_precompile_headers(${p} PRIVATE ${qiv_pch_kopf})
  endforeach()
  if(QIV_CCACHE)
    # ccache caches compiles that use a precompiled header only when told
    # that the header's macros and its fresh time stamps may be trusted.
    set(qiv_locker env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${QIV_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${qiv_locker})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${qiv_locker})
  endif()
endif()

# Whether a target sees qiv_juce's headers: it links it, or links a target
# that hands it on in its interface (a private link of a library does not).
function(qiv_mit_juce ziel ergebnis)
  qiv_juce_weiter(${ziel} LINK_LIBRARIES r)
  set(${ergebnis} ${r} PARENT_SCOPE)
endfunction()

function(qiv_juce_weiter ziel eigenschaft ergebnis)
  set(r FALSE)
  get_target_property(libs ${ziel} ${eigenschaft})
  foreach(l ${libs})
    if(l MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    if(l STREQUAL "qiv_juce")
      set(r TRUE)
      break()
    endif()
    if(TARGET ${l})
      get_target_property(importiert ${l} IMPORTED)
      if(importiert)
        continue()
      endif()
      get_property(bekannt GLOBAL PROPERTY QIV_JUCE_${l} SET)
      if(NOT bekannt)
        set_property(GLOBAL PROPERTY QIV_JUCE_${l} FALSE) # a cycle reads as no
        qiv_juce_weiter(${l} INTERFACE_LINK_LIBRARIES u)
        set_property(GLOBAL PROPERTY QIV_JUCE_${l} ${u})
      endif()
      get_property(u GLOBAL PROPERTY QIV_JUCE_${l})
      if(u)
        set(r TRUE)
        break()
      endif()
    endif()
  endforeach()
  set(${ergebnis} ${r} PARENT_SCOPE)
endfunction()

# Every target of a folder and its sub-folders.
function(qiv_alle_ziele ordner ergebnis)
  get_property(z DIRECTORY ${ordner} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(kinder DIRECTORY ${ordner} PROPERTY SUBDIRECTORIES)
  foreach(k ${kinder})
    qiv_alle_ziele(${k} u)
    list(APPEND z ${u})
  endforeach()
  set(${ergebnis} ${z} PARENT_SCOPE)
endfunction()

# Gives every JUCE-using target of ours the shared precompiled header.
function(qiv_pch_verteilen)
  if(NOT TARGET qiv_juce_pch_pic)
    return()
  endif()
  qiv_alle_ziele(${PROJECT_SOURCE_DIR} ziele)
  foreach(z ${ziele})
    if(z MATCHES "^qiv_juce")
      continue()
    endif()
    get_target_property(typ ${z} TYPE)
    if(NOT typ MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    get_target_property(plugin ${z} JUCE_PLUGIN_CODE)
    get_target_property(plugin_teil ${z} JUCE_TARGET_KIND_STRING)
    if(plugin OR plugin_teil)
      continue()
    endif()
    qiv_mit_juce(${z} mit)
    if(NOT mit)
      continue()
    endif()
    if(typ STREQUAL "EXECUTABLE")
      target_precompile_headers(${z} REUSE_FROM qiv_juce_pch_pie)
    else()
      target_precompile_headers(${z} REUSE_FROM qiv_juce_pch_pic)
    endif()
  endforeach()
endfunction()
