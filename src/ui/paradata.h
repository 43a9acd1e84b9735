// ParaData: one row of the parameter model - the object's key, the two accessors that read and
// write it on the selected joint, the type prototype of its values, its name, the two default
// sets of the custom list and the value last read ("--" when none could be read).
//
// Threads: GUI thread, like the model that holds the records.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

#include "dictindex.h"

struct ParaData {
    // Reads the object into the variant; true on success, the variant untouched otherwise.
    using Getter = std::function<bool(QVariant&)>;
    // Writes the variant to the object; false when the joint refused it, or when the value does
    // not fit the object's type (then nothing is sent).
    using Setter = std::function<bool(const QVariant&)>;

    ParaData() = default;
    ParaData(const DictIndex& key, Getter get, Setter set, const QVariant& prototype,
             const QString& paraName)
        : index(key.index),
          subIndex(key.subIndex),
          getter(std::move(get)),
          setter(std::move(set)),
          value(prototype),
          name(paraName),
          default1(prototype),
          default2(prototype) {}

    DictIndex key() const { return DictIndex{index, subIndex}; }

    quint32 index = 0;
    quint32 subIndex = 0;
    Getter getter;
    Setter setter;          // empty for a read-only parameter
    QVariant value = 0;     // type prototype: zero of the row's type
    QString name;           // English
    QString description;    // always empty
    QVariant default1 = 0;  // default sets of the custom list
    QVariant default2 = 0;
    QVariant current;  // last value read, "--" when none could be read; null before
};
