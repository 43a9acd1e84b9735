// DeviceParam: the adapter parameters the device manager opens with and keeps; passed by value.
#pragma once

struct DeviceParam {
    int devIndex = 0;  // adapter index, passed to the joint library as unsigned 8-bit
    int devType = 0;   // adapter kind: 4 ControlCAN, 11 CANable, 42 ZLG CAN-FD
    int baudRate = 0;  // kbit/s
};
