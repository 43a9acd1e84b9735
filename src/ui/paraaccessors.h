// The accessors of the parameter table: a getter and a setter made from one exported accessor
// of the joint library and the row's fixed arguments (a channel, a channel and a mapping entry,
// or a subindex), and the type prototype of the row's values. Each call addresses the joint
// selected at that moment (device index and node id from the managers) with a time-out of
// 100 ms.
//
// Values: unsigned objects are held as uint, signed ones as int, real32 as double, visible
// strings as QString, the option and mode objects as their option types. A setter refuses,
// sending nothing, a value that does not fit the object's type on the bus (300 for a uint8, an
// int16 overflow, text that is not a number, "--", an invalid variant): nothing is ever cut to
// fit or replaced by 0. A string getter reads into a zeroed buffer one byte longer than the
// 64 bytes the library fills and stops at the first zero byte.
//
// Threads: the accessors are called on the GUI thread; each blocks for its one transfer.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "currentjoint.h"
#include "optiontexts.h"
#include "paradata.h"
#include "valueconversion.h"

namespace paraaccess {

constexpr size_t kTextBytes = 64;  // what the library writes at most into a string buffer

struct JointAddress {
    uint8_t devIndex = 0;
    uint8_t nodeId = 0;
};
// The adapter and the joint the program works on now.
JointAddress currentJoint();

// The variant of a value read from the bus.
template <class W>
QVariant toVariant(W value) {
    if constexpr (std::is_enum_v<W>) {
        return QVariant::fromValue(value);
    } else if constexpr (std::is_floating_point_v<W>) {
        return QVariant(double(value));
    } else if constexpr (std::is_signed_v<W>) {
        return QVariant(int(value));
    } else {
        return QVariant(uint(value));
    }
}

// A variant as the bus value W; false when it does not fit.
template <class W>
bool fromVariant(const QVariant& in, W* out) {
    if constexpr (std::is_enum_v<W>) {
        if (in.userType() == qMetaTypeId<W>()) {
            *out = in.value<W>();
            return true;
        }
        int32_t raw = 0;
        if (optiontexts::isOptionType(in.userType()) || !valueconversion::fromVariant(in, &raw))
            return false;
        *out = W(raw);
        return true;
    } else {
        return valueconversion::fromVariant(in, out);
    }
}

// The value type of an accessor: what its second-to-last parameter points at.
template <class F>
struct AccessorValue;
template <class... A>
struct AccessorValue<int (*)(A...)> {
    using type = std::remove_pointer_t<std::tuple_element_t<sizeof...(A) - 2, std::tuple<A...>>>;
};
template <class F>
using AccessorValueT = typename AccessorValue<F>::type;

// Zero of the row's type.
template <class W>
QVariant prototype() {
    if constexpr (std::is_same_v<W, char>) {
        return QVariant(QString());
    } else {
        return toVariant(W{});
    }
}

// call(address, &value) runs the export.
template <class W, class Call>
ParaData::Getter getterOf(Call call) {
    return [call](QVariant& out) {
        const JointAddress joint = currentJoint();
        if constexpr (std::is_same_v<W, char>) {
            char text[kTextBytes + 1] = {};
            if (call(joint, text) != 0) return false;
            out = QString::fromUtf8(text);
        } else {
            W value{};
            if (call(joint, &value) != 0) return false;
            out = toVariant(value);
        }
        return true;
    };
}

// call(address, value) runs the export.
template <class W, class Call>
ParaData::Setter setterOf(Call call) {
    return [call](const QVariant& in) {
        W value{};
        if (!fromVariant(in, &value)) return false;
        return call(currentJoint(), value) == 0;
    };
}

// One makeGetter and one makeSetter per accessor family.
template <class W>
ParaData::Getter makeGetter(int (*fn)(uint8_t, uint8_t, W*, uint32_t)) {
    return getterOf<W>(
        [fn](JointAddress j, W* v) { return fn(j.devIndex, j.nodeId, v, driveTimeoutMs()); });
}
template <class W>
ParaData::Getter makeGetter(int (*fn)(uint8_t, uint8_t, uint16_t, W*, uint32_t), uint16_t channel) {
    return getterOf<W>([fn, channel](JointAddress j, W* v) {
        return fn(j.devIndex, j.nodeId, channel, v, driveTimeoutMs());
    });
}
template <class W>
ParaData::Getter makeGetter(int (*fn)(uint8_t, uint8_t, uint16_t, uint8_t, W*, uint32_t),
                            uint16_t channel, uint8_t entry) {
    return getterOf<W>([fn, channel, entry](JointAddress j, W* v) {
        return fn(j.devIndex, j.nodeId, channel, entry, v, driveTimeoutMs());
    });
}
template <class W>
ParaData::Getter makeGetter(int (*fn)(uint8_t, uint8_t, uint8_t, W*, uint32_t), uint8_t subIndex) {
    return getterOf<W>([fn, subIndex](JointAddress j, W* v) {
        return fn(j.devIndex, j.nodeId, subIndex, v, driveTimeoutMs());
    });
}

template <class W>
ParaData::Setter makeSetter(int (*fn)(uint8_t, uint8_t, W, uint32_t)) {
    return setterOf<W>(
        [fn](JointAddress j, W v) { return fn(j.devIndex, j.nodeId, v, driveTimeoutMs()); });
}
template <class W>
ParaData::Setter makeSetter(int (*fn)(uint8_t, uint8_t, uint16_t, W, uint32_t), uint16_t channel) {
    return setterOf<W>([fn, channel](JointAddress j, W v) {
        return fn(j.devIndex, j.nodeId, channel, v, driveTimeoutMs());
    });
}
template <class W>
ParaData::Setter makeSetter(int (*fn)(uint8_t, uint8_t, uint16_t, uint8_t, W, uint32_t),
                            uint16_t channel, uint8_t entry) {
    return setterOf<W>([fn, channel, entry](JointAddress j, W v) {
        return fn(j.devIndex, j.nodeId, channel, entry, v, driveTimeoutMs());
    });
}
template <class W>
ParaData::Setter makeSetter(int (*fn)(uint8_t, uint8_t, uint8_t, W, uint32_t), uint8_t subIndex) {
    return setterOf<W>([fn, subIndex](JointAddress j, W v) {
        return fn(j.devIndex, j.nodeId, subIndex, v, driveTimeoutMs());
    });
}

// The accessors and the prototype of one row.
struct Accessors {
    ParaData::Getter getter;
    ParaData::Setter setter;
    QVariant prototype;
};

template <class Get, class... Fixed>
Accessors readOnly(Get get, Fixed... fixed) {
    return {makeGetter(get, fixed...), {}, prototype<AccessorValueT<Get>>()};
}

template <class Get, class Set, class... Fixed>
Accessors readWrite(Get get, Set set, Fixed... fixed) {
    return {makeGetter(get, fixed...), makeSetter(set, fixed...), prototype<AccessorValueT<Get>>()};
}

}  // namespace paraaccess
