# Tests of the stack's services, included by this folder's CMakeLists.txt.
vk_add_gtest(NAME canopen_services_tests
    SOURCES sdoclient_test.cpp sdoserver_test.cpp endtoend_test.cpp pdo_test.cpp nmtservices_test.cpp lss_test.cpp testnode.cpp
    LIBS vk_canopen
    LABELS canopen)

vk_add_gtest(NAME canopen_services_thread_tests
    SOURCES servicethreads_test.cpp testnode.cpp
    LIBS vk_canopen
    LABELS threads)
