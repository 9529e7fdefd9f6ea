# The page's redraw time in headless Chromium; a wrapper in the build's bench
# folder, so the benchmark run finds it beside the others. Included by this
# folder's CMakeLists.txt.
find_program(QIV_NODE_SIBBO_BENCH node)
if(QIV_NODE_SIBBO_BENCH AND TARGET qiv_seitenharness)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/bench_sibbo_seite
    CONTENT "#!/usr/bin/env bash\nexport QIV_SEITENHARNESS=$<TARGET_FILE:qiv_seitenharness> PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1\nbash ${PROJECT_SOURCE_DIR}/tests/seiten/module.sh >/dev/null\nexec ${QIV_NODE_SIBBO_BENCH} ${CMAKE_CURRENT_SOURCE_DIR}/seite_bench.mjs \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
