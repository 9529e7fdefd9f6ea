# Colvane's fit files and audio-file fitting (JUCE), a library of its own that
# the Colvane device links.
if(TARGET qiv_audioformate)
  add_library(qiv_colvanefit STATIC ${CMAKE_CURRENT_LIST_DIR}/../ColvaneFitDatei.cpp)
  target_include_directories(qiv_colvanefit PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_colvanefit PUBLIC qiv_colvane qiv_audioformate qiv_juce PRIVATE qiv_warnungen)
endif()
