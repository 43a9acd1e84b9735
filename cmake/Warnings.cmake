# Every target of the suite compiles warning-clean with -Wall -Wextra.
add_compile_options(-Wall -Wextra)
option(VK_WERROR "Treat warnings as errors" OFF)
if(VK_WERROR)
    add_compile_options(-Werror)
endif()
