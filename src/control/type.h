// Type<T>: the accessor of one value type of datatypes.h. A value read is a variant of exactly T
// (signed char for int8, int for int32, uint for uint32 ...), so its sign survives.
#pragma once

#include "currentjoint.h"
#include "datatypes.h"
#include "itype.h"
#include "revadida.h"
#include "tarvo_log.h"
#include "valueconversion.h"

namespace typedaccess {

// Called by Type<T> each time a variant or typed text fails conversion, before the refusal is
// returned.
void logRefused(int dataType, const QVariant& value);

}  // namespace typedaccess

template <class T>
class Type : public IType {
public:
    // Taken from DataTypeOf<T>, passed with every buffer to revadida and used to name the type in
    // refusal logs.
    static constexpr revadida_DataType kCode = DataTypeOf<T>::code;

    Type() : IType(kCode) {}

    int size() const override { return int(sizeof(T)); }

    void readLocal(quint16 index, quint8 subIndex, QVariant* value) const override {
        // The buffer starts at 0 and the variant is built from T itself, so an int8 value comes
        // back as a signed char and keeps its sign.
        T buffer = 0;
        revadida_readLocalDirectory(index, subIndex, kCode, &buffer);
        *value = QVariant::fromValue(buffer);
    }

    int writeLocal(quint16 index, quint8 subIndex, const QVariant& value) const override {
        T buffer = 0;
        // A value that does not convert to T without loss is logged and answered with
        // kStatusRefused, and nothing reaches the local directory.
        if (!convert(value, &buffer)) return typedaccess::kStatusRefused;
        return revadida_writeLocalDirectory(index, subIndex, kCode, &buffer);
    }

    bool read(quint8 devIndex, quint8 nodeId, quint16 index, quint8 subIndex,
              QVariant* value) const override {
        T buffer = 0;
        // A nonzero status means failure, and value is then left as it was.
        if (revadida_readDirectory(devIndex, nodeId, index, subIndex, kCode, &buffer,
                                   driveTimeoutMs()) != 0)
            return false;
        *value = QVariant::fromValue(buffer);
        return true;
    }

    bool write(quint8 devIndex, quint8 nodeId, quint16 index, quint8 subIndex,
               const QVariant& value) const override {
        T buffer = 0;
        // A conversion failure returns false before anything is sent; otherwise success means a
        // zero status from the remote write.
        if (!convert(value, &buffer)) return false;
        return revadida_writeDirectory(devIndex, nodeId, index, subIndex, kCode, &buffer,
                                       driveTimeoutMs()) == 0;
    }

    bool fromText(const QString& text, bool isHex, QVariant* value) const override {
        T buffer = 0;
        // With isHex the text is taken bit for bit at T's width, e.g. "FF" for int8 gives 255 as
        // unsigned char and then -1.
        if (!valueconversion::fromText(text, isHex, &buffer)) {
            typedaccess::logRefused(kCode, text);
            return false;
        }
        *value = QVariant::fromValue(buffer);
        return true;
    }

private:
    // Shared by writeLocal and write, so both log a refused variant the same way.
    static bool convert(const QVariant& value, T* buffer) {
        if (valueconversion::fromVariant(value, buffer)) return true;
        typedaccess::logRefused(kCode, value);
        return false;
    }
};
