# The Maestrel's web editor with its own web-file table: the page folder,
# the shared files tarn512 carries and JUCE's page library.
if(NOT TARGET qiv_maestrel_proc OR NOT TARGET qiv_webwerkzeug OR NOT COMMAND qiv_webtabelle)
  return()
endif()

qiv_webtabelle(qiv_web_maestrel NAME maestrel WURZEL ${CMAKE_SOURCE_DIR}/web
  NUR /maestrel/ ${QIV_WEB_TARN512_GEMEINSAM} /juce/)
set_target_properties(qiv_web_maestrel PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

add_library(qiv_maestrel_editor STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/MaestrelWebEditor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MaestrelNatives.cpp)
target_include_directories(qiv_maestrel_editor PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${QIV_SHARED_DIR})
target_link_libraries(qiv_maestrel_editor PUBLIC qiv_maestrel_proc qiv_webwerkzeug qiv_web_maestrel qiv_bus
  PRIVATE qiv_warnungen)
set_target_properties(qiv_maestrel_editor PROPERTIES POSITION_INDEPENDENT_CODE TRUE
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
# The processor's createEditor builds this editor.
target_link_libraries(qiv_maestrel_proc PUBLIC qiv_maestrel_editor)
