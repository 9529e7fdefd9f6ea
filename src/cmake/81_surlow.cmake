# The Surlow device: a processor of its own, linked into the host core so
# that the device table can build it.
if(NOT QIV_NUR_KERN)
  target_link_libraries(qiv_panthal PUBLIC qiv_surlow)
endif()
