# The sample-folder browsers: listing worker, slots, commands and state, and
# the one-slot browser with its delivery thread.
set(QIV_SAMPLEORDNER_QUELLEN ${CMAKE_CURRENT_LIST_DIR}/../SampleOrdner.cpp CACHE INTERNAL "")
add_library(qiv_sampleordner STATIC ${QIV_SAMPLEORDNER_QUELLEN})
target_include_directories(qiv_sampleordner PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
find_package(Threads REQUIRED)
target_link_libraries(qiv_sampleordner PUBLIC Threads::Threads PRIVATE qiv_warnungen)
