# The refit of every position of a jaw is tested on the jaw's setup positions.
if(TARGET attachments_tests)
  target_link_libraries(attachments_tests PRIVATE setup)
endif()
