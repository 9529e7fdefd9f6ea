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
