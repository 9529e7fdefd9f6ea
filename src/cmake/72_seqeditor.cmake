# The sequencer devices' web editor. The image that links it also links one
# web-file table (qivvst::webDateien).
if(TARGET qiv_seqprozessor AND TARGET qiv_webwerkzeug)
  add_library(qiv_seqeditor STATIC ${CMAKE_CURRENT_LIST_DIR}/../QivSeqEditor.cpp)
  target_include_directories(qiv_seqeditor PUBLIC ${CMAKE_CURRENT_LIST_DIR}/.. ${QIV_SHARED_DIR})
  target_link_libraries(qiv_seqeditor PUBLIC qiv_seqprozessor qiv_webwerkzeug PRIVATE qiv_warnungen)
  if(TARGET tarn512 AND TARGET qiv_web_tarn512)
    target_link_libraries(tarn512 PRIVATE qiv_seqeditor)
  endif()
endif()
