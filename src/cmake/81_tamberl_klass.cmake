# Tamberl's sample classifier and its forest: no JUCE, so the forest's
# training program links it too.
add_library(qiv_tamberl_klass STATIC ${CMAKE_CURRENT_LIST_DIR}/../dev_tamberl_klass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../dev_tamberl_wald.cpp)
target_include_directories(qiv_tamberl_klass PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(qiv_tamberl_klass PRIVATE qiv_warnungen)
# The device's folder scan classifies with it.
if(TARGET qiv_dev_tamberl)
  target_sources(qiv_dev_tamberl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../dev_tamberl_scan.cpp)
  target_link_libraries(qiv_dev_tamberl PUBLIC qiv_tamberl_klass)
endif()
