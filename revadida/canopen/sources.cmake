# The master stack's sources, relative to this folder: vk_canopen (CMakeLists.txt) and the
# separately built fuzz target (tests/fuzz) compile the same list.
set(VK_CANOPEN_SOURCES
    alarms.cpp
    cobid.cpp
    dictionary.cpp
    dispatch.cpp
    hooks.cpp
    nmt.cpp
    nodedata.cpp
    testmaster.cpp
    timerloop.cpp
    dcf.cpp
    emcy.cpp
    lifeguard.cpp
    lss.cpp
    pdo.cpp
    sdo.cpp
    sync.cpp
)
