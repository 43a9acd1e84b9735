// DictIndex: the key of one object of a dictionary, index and subindex. The whole program keys
// objects by it: the recorder's columns and samples, the display items, the plot's series, the
// parameter model. Ordered by index, then subindex, as unsigned numbers; a QVariant carries it
// under the meta-type name "DictIndex". Plain value; any thread.
#pragma once

#include <QMetaType>
#include <QtGlobal>

struct DictIndex {
    quint32 index = 0;
    quint32 subIndex = 0;
};

inline bool operator==(const DictIndex& a, const DictIndex& b) {
    return a.index == b.index && a.subIndex == b.subIndex;
}
inline bool operator!=(const DictIndex& a, const DictIndex& b) { return !(a == b); }
inline bool operator<(const DictIndex& a, const DictIndex& b) {
    return a.index != b.index ? a.index < b.index : a.subIndex < b.subIndex;
}

Q_DECLARE_METATYPE(DictIndex)
