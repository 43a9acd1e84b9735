// IHandlePDOMsg: the one handler told of every write into the master's object dictionary (the
// live plot): received PDOs on the adapter's receive thread, local writes on the writing thread.
// It runs with the device manager's PDO-handler lock held, must return quickly and must not write
// the master's dictionary or call the device manager. Not owned by the device manager; no virtual
// destructor, the owner deletes it as its own type.
#pragma once

#include <QtGlobal>

#include "revadida.h"

class IHandlePDOMsg {
public:
    virtual void handlePDOMsg(quint16 index, quint8 subIndex, revadida_DataType type) = 0;

protected:
    ~IHandlePDOMsg() = default;
};
