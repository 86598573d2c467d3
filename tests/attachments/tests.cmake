# The refit of every position of a jaw is tested on the jaw's setup positions;
# the tool panels over the teeth of a segmented jaw.
foreach(t attachments_tests attachments_gui_tests)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE setup)
  endif()
endforeach()
# The IPR strip tests read the strip folder the build writes beside the executable.
if(TARGET attachments_tests AND TARGET iprStrips)
  add_dependencies(attachments_tests iprStrips)
endif()
