# Sibbo's page: its data up to date with the generators and with the engine's
# variant function, and the page in a headless browser against the real
# device in the page harness. Included by this folder's CMakeLists.txt.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME sibbo_seite_daten_aktuell
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/sibbo/sibbo_seite.py --pruefe)
  set_tests_properties(sibbo_seite_daten_aktuell PROPERTIES LABELS "alle")
endif()
if(TARGET sibbo_varianten)
  add_test(NAME sibbo_varianten_aktuell
           COMMAND sh -c "\"$1\" | cmp - \"$2\"" sh $<TARGET_FILE:sibbo_varianten>
             ${PROJECT_SOURCE_DIR}/tools/sibbo/varianten.json)
  set_tests_properties(sibbo_varianten_aktuell PROPERTIES LABELS "alle")
endif()
find_program(QIV_NODE_SIBBO node)
if(QIV_NODE_SIBBO AND TARGET qiv_seitenharness)
  add_test(NAME sibbo_seite_browser
    COMMAND ${CMAKE_COMMAND} -E env QIV_SEITENHARNESS=$<TARGET_FILE:qiv_seitenharness>
      bash ${PROJECT_SOURCE_DIR}/tests/seiten/geraet.sh ${CMAKE_CURRENT_SOURCE_DIR} seite.test.mjs)
  set_tests_properties(sibbo_seite_browser PROPERTIES LABELS alle TIMEOUT 300 RESOURCE_GROUPS chromium:1)
endif()
