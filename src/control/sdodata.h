// SDOData: one command of the SDO debug list - read or write one object of the current joint.
#pragma once

#include <QMetaType>
#include <QString>

#include "revadida.h"

typedef struct _SDOData {
    enum SDOMode : int { Read = 0, Write = 1 };  // any int may come from a list file

    SDOMode mode = Write;
    int index = 0;
    int subIndex = 0;
    int type = REVADIDA_UINT32;  // value type code
    bool isHex = false;          // writeValue is hexadecimal
    QString writeValue;          // as the user typed it
    QString remark;              // the user's note
} SDOData;

Q_DECLARE_METATYPE(SDOData::SDOMode)
