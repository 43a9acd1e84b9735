// The value types of the joint library's object access, listed once: type code, the C++ type
// that holds a value of it (fixed width: the bus carries 8, 16 and 32 bits whatever the host's
// long is) and its display name. The typed access, its factory and the shared type tables are
// expanded from this list.
#pragma once

#include <QMetaType>
#include <cstdint>

#include "revadida.h"

// X(code, C++ type, name)
#define VK_DATA_TYPES(X)                   \
    X(REVADIDA_INT8, int8_t, "int8")       \
    X(REVADIDA_INT16, int16_t, "int16")    \
    X(REVADIDA_INT32, int32_t, "int32")    \
    X(REVADIDA_UINT8, uint8_t, "uint8")    \
    X(REVADIDA_UINT16, uint16_t, "uint16") \
    X(REVADIDA_UINT32, uint32_t, "uint32") \
    X(REVADIDA_REAL32, float, "real32")

// DataTypeOf<T>::code: the type code of a value type of the list.
template <class T>
struct DataTypeOf;
#define VK_DATA_TYPE_OF(typeCode, T, typeName)              \
    template <>                                             \
    struct DataTypeOf<T> {                                  \
        static constexpr revadida_DataType code = typeCode; \
    };
VK_DATA_TYPES(VK_DATA_TYPE_OF)
#undef VK_DATA_TYPE_OF

// Item models and delegates carry type codes in variants.
Q_DECLARE_METATYPE(revadida_DataType)
