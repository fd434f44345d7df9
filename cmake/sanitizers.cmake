# AddressSanitizer (leaks included) with UndefinedBehaviorSanitizer, or ThreadSanitizer for
# the code that runs threads: the two cannot share a build.
option(RUK_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(RUK_SANITIZE AND RUK_SANITIZE_THREAD)
  message(FATAL_ERROR "RUK_SANITIZE and RUK_SANITIZE_THREAD need separate builds")
endif()
if(RUK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(RUK_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
