# The scanner's analysis contexts: JavaScriptCore directly, the embedded
# analysis scripts and the decoder set.
if(TARGET qiv_audioformate AND TARGET qiv_einb AND TARGET qiv_sampleindex)
  add_library(qiv_samplescan STATIC ${CMAKE_CURRENT_LIST_DIR}/../SampleScan.cpp ${CMAKE_CURRENT_LIST_DIR}/../SampleScanner.cpp)
  target_include_directories(qiv_samplescan PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_samplescan PUBLIC PkgConfig::QIV_JSC qiv_einb qiv_audioformate qiv_sampleindex PRIVATE qiv_warnungen)
endif()
