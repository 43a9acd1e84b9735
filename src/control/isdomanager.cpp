/*
 * Routes dictionary accesses through the type object that DataTypeFactory returns for a type code.
 * The master's own dictionary is used for local access, and the adapter and node of the current
 * joint, taken afresh at each call, are used for SDO transfers. execute turns one debug-list entry
 * into a single read or write after checking its type and address range.
 */
#include "isdomanager.h"

#include "currentjoint.h"
#include "datatypefactory.h"
#include "itype.h"
#include "tarvo_log.h"

namespace {

// Logs and returns null for a type code the factory does not know, and each caller turns null into
// its own neutral result.
IType* accessor(int dataType) {
    IType* type = DataTypeFactory::getType(dataType);
    if (!type) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "unknown data type " << dataType;
    }
    return type;
}

}  // namespace

ISDOManager::ISDOManager(QObject* parent) : IManager(parent) {}

bool ISDOManager::init() { return true; }

int ISDOManager::dataTypeSize(int dataType) {
    const IType* type = accessor(dataType);
    return type ? type->size() : 0;
}

void ISDOManager::readLocal(quint16 index, quint8 subIndex, int dataType, QVariant* value) const {
    if (const IType* type = accessor(dataType)) type->readLocal(index, subIndex, value);
}

int ISDOManager::writeLocal(quint16 index, quint8 subIndex, int dataType,
                            const QVariant& value) const {
    const IType* type = accessor(dataType);
    // An unknown type gives the refused status without touching the dictionary.
    return type ? type->writeLocal(index, subIndex, value) : typedaccess::kStatusRefused;
}

bool ISDOManager::read(quint16 index, quint8 subIndex, int dataType, QVariant* value) const {
    const IType* type = accessor(dataType);
    if (!type) return false;
    // Taken per call, so a joint chosen between two calls is the one addressed by the second.
    const Joint joint = currentJoint();
    return type->read(joint.devIndex, joint.nodeId, index, subIndex, value);
}

bool ISDOManager::write(quint16 index, quint8 subIndex, int dataType, const QVariant& value) const {
    const IType* type = accessor(dataType);
    if (!type) return false;
    const Joint joint = currentJoint();
    return type->write(joint.devIndex, joint.nodeId, index, subIndex, value);
}

void ISDOManager::execute(const SDOData& command) const {
    const IType* type = accessor(command.type);
    if (!type) return;
    // A list file may hold any number: cutting it to the transfer's width would address another
    // object (0x16040 would write 0x6040).
    if (command.index < 0 || command.index > 0xFFFF || command.subIndex < 0 ||
        command.subIndex > 0xFF) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "object " << command.index << ":" << command.subIndex
            << " out of range, nothing sent";
        return;
    }
    QVariant value;
    // Any mode other than Write is treated as a read. The value read is discarded, because the
    // answer is only seen in the frame logs.
    if (command.mode != SDOData::Write) {
        read(quint16(command.index), quint8(command.subIndex), command.type, &value);
        return;
    }
    // Returns without sending when the text does not convert into a value of the type.
    if (!type->fromText(command.writeValue, command.isHex, &value)) return;
    write(quint16(command.index), quint8(command.subIndex), command.type, value);
}
