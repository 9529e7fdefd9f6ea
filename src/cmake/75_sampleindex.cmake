# The sample index: its folder files, the roles, the shared read-only index,
# its queries and the selection without repeats.
if(TARGET qiv_juce)
  # The fuzz targets compile the same sources themselves.
  set(QIV_SAMPLEINDEX_QUELLEN
    ${CMAKE_CURRENT_LIST_DIR}/../SampleIndex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../SampleIndexLeser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../SampleIndexAbfrage.cpp CACHE INTERNAL "")
  add_library(qiv_sampleindex STATIC ${QIV_SAMPLEINDEX_QUELLEN})
  target_include_directories(qiv_sampleindex PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(qiv_sampleindex PUBLIC qiv_juce PRIVATE qiv_warnungen)
endif()
