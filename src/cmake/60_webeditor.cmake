# Web-view layer (when no shared/ list adds it) and the device web editor.
if(NOT TARGET qiv_webrahmen)
  add_subdirectory(${PROJECT_SOURCE_DIR}/shared/webansicht ${PROJECT_BINARY_DIR}/shared/webansicht)
endif()

if(QIV_NUR_KERN)
  return()
endif()

# Free functions every web-page editor shares (sizing, look, occlusion).
add_library(qiv_webwerkzeug STATIC ${CMAKE_CURRENT_LIST_DIR}/../WebHelfer.cpp)
target_include_directories(qiv_webwerkzeug PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(qiv_webwerkzeug PUBLIC qiv_webansicht qiv_juce PRIVATE qiv_warnungen)

# The device web editor. The image that links it also links one web-file
# table (qivvst::webDateien).
if(TARGET qiv_geraet)
  add_library(qiv_webeditor STATIC
    ${CMAKE_CURRENT_LIST_DIR}/../QivEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../QivNatives.cpp)
  target_include_directories(qiv_webeditor PUBLIC ${CMAKE_CURRENT_LIST_DIR}/.. ${QIV_SHARED_DIR})
  target_link_libraries(qiv_webeditor PUBLIC qiv_geraet qiv_webwerkzeug PRIVATE qiv_warnungen)
endif()

# Every plug-in bundle carries the web-view helper beside its library.
foreach(b tarn512 tarn_maestrel tarn_maestrel_midi)
  qiv_webhelfer_einpacken(${b})
endforeach()
