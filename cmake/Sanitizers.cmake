# VK_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# VK_SANITIZE=thread with ThreadSanitizer. The code sees which by VK_ADDRESS_SANITIZER or
# VK_THREAD_SANITIZER (gcc and clang name them differently).
set(VK_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
if(VK_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    add_compile_definitions(VK_ADDRESS_SANITIZER)
elseif(VK_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    add_compile_definitions(VK_THREAD_SANITIZER)
elseif(NOT VK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VK_SANITIZE must be empty, address or thread")
endif()
