# Web-view layer (when no shared/ list adds it) and the device web editor.
if(NOT TARGET qiv_webrahmen)
  add_subdirectory(${PROJECT_SOURCE_DIR}/shared/webansicht ${PROJECT_BINARY_DIR}/shared/webansicht)
endif()
