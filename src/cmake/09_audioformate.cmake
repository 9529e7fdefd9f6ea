# The decoder set: JUCE's basic formats plus compressed audio through FFmpeg.
if(TARGET qiv_juce)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QIV_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil libswresample libswscale)
  # The fuzz target compiles the same source itself.
  set(QIV_AUDIOFORMATE_QUELLEN ${CMAKE_CURRENT_LIST_DIR}/../FfmpegFormat.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../GepruefteFormate.cpp CACHE INTERNAL "")
  add_library(qiv_audioformate STATIC ${QIV_AUDIOFORMATE_QUELLEN})
  target_include_directories(qiv_audioformate PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_audioformate PUBLIC qiv_juce PkgConfig::QIV_FFMPEG PRIVATE qiv_warnungen)
endif()
