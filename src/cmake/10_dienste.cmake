# File helpers, loaded audio files and licence notices (JUCE side of the shared services).
if(TARGET qiv_juce)
  add_library(qiv_dateien STATIC ${CMAKE_CURRENT_LIST_DIR}/../Dateien.cpp)
  target_include_directories(qiv_dateien PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_dateien PUBLIC qiv_juce qiv_basis qiv_audioformate PRIVATE qiv_hinweise qiv_warnungen)
  target_include_directories(qiv_dateien PUBLIC ${QIV_SHARED_DIR})
endif()
