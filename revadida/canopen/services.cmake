# Sources of the stack's services (SDO, PDO, life guard, SYNC, EMCY, LSS,
# DCF), relative to this folder.
set(VK_CANOPEN_SERVICE_SOURCES
    dcf.cpp
    emcy.cpp
    lifeguard.cpp
    lss.cpp
    pdo.cpp
    sdo.cpp
    sync.cpp
)
