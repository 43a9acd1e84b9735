// IType: read and write one object value of one value type, on a joint by SDO or in the master's
// own dictionary, with the value held in a QVariant. One accessor per type code, handed out by
// DataTypeFactory. Values that do not fit the type are refused before anything is sent.
//
// Threads: stateless; any thread. The joint accesses block for the transfer (the managers'
// time-out, driveTimeoutMs()).
#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <cstdint>

namespace typedaccess {
constexpr int kStatusRefused = 100;  // the joint library's "any other failure"
}  // namespace typedaccess

class IType {
public:
    explicit IType(int dataType) : dataType_(dataType) {}
    virtual ~IType() = default;
    IType(const IType&) = delete;
    IType& operator=(const IType&) = delete;

    int getDataType() const { return dataType_; }

    // Width in bytes.
    virtual int size() const = 0;
    // The value in the master's dictionary; 0 of the type when it cannot be read.
    virtual void readLocal(quint16 index, quint8 subIndex, QVariant* value) const = 0;
    // The joint library's local status (0, 6), or 100 when the value does not fit the type.
    virtual int writeLocal(quint16 index, quint8 subIndex, const QVariant& value) const = 0;
    // True when the joint answered; *value is left alone otherwise.
    virtual bool read(quint8 devIndex, quint8 nodeId, quint16 index, quint8 subIndex,
                      QVariant* value) const = 0;
    // True when the joint took the value; false, with nothing sent, when it does not fit.
    virtual bool write(quint8 devIndex, quint8 nodeId, quint16 index, quint8 subIndex,
                       const QVariant& value) const = 0;
    // Text the user typed (see valueconversion::fromText) as a variant of this type; false when
    // it does not parse or does not fit.
    virtual bool fromText(const QString& text, bool isHex, QVariant* value) const = 0;

private:
    const int dataType_;
};
