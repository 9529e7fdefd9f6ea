# The native host editor, built into the host core library.
if(NOT QIV_NUR_KERN)
  target_sources(qiv_panthal PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../PanthalEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../PanthalEditorLook.cpp)
  target_link_libraries(qiv_panthal PRIVATE qiv_schriften qiv_bus)
endif()
