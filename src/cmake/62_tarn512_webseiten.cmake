# tarn512's devices open their web editors from tarn512's embedded web files.
if(TARGET tarn512 AND TARGET qiv_webeditor AND TARGET qiv_web_tarn512)
  target_link_libraries(tarn512 PRIVATE qiv_webeditor qiv_web_tarn512)
endif()
