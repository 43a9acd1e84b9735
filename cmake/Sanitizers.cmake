# VK_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# VK_SANITIZE=thread with ThreadSanitizer.
set(VK_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
if(VK_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VK_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VK_SANITIZE must be empty, address or thread")
endif()
