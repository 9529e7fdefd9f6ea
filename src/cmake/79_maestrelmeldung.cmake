# The Maestrel key as peer messages, shared by the kernels whose scripts
# follow a harmony leader (Zirkov Notes, Zephal); no JUCE.
find_package(Threads REQUIRED)
add_library(qiv_maestrelmeldung STATIC ${CMAKE_CURRENT_LIST_DIR}/../MaestrelMeldung.cpp)
target_include_directories(qiv_maestrelmeldung PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(qiv_maestrelmeldung PUBLIC Threads::Threads PRIVATE qiv_basis qiv_warnungen)
