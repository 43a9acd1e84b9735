// The option and mode types of the drive profile (quick stop, shutdown, disable operation, halt
// and fault reaction option codes, and the modes of operation) as the item models and delegates
// carry them: meta types under their own names (stored as one signed 32-bit integer in a data
// stream), and the table of display texts of each type. The tables are fixed at start-up and
// only read afterwards.
//
// Threads: any thread may read the tables; registerOptionTypes is called on the GUI thread
// (the parameter model's constructor), and again harmlessly.
#pragma once

#include <QDataStream>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include "revadida.h"

// X(type, table of texts)
#define VK_OPTION_TYPES(X)                                          \
    X(revadida_QuickStopOption, quickStopOptionTexts)               \
    X(revadida_ShutdownOption, shutdownOptionTexts)                 \
    X(revadida_DisableOperationOption, disableOperationOptionTexts) \
    X(revadida_HaltOption, haltOptionTexts)                         \
    X(revadida_FaultReactionOption, faultReactionOptionTexts)       \
    X(revadida_OperateMode, operateModeTexts)

#define VK_OPTION_DECLARE(Type, texts) \
    Q_DECLARE_METATYPE(Type)           \
    extern const QMap<Type, QString> texts;
VK_OPTION_TYPES(VK_OPTION_DECLARE)
#undef VK_OPTION_DECLARE

namespace optiontexts {

// Registers the six types under their names, with their stream operators.
void registerOptionTypes();
// The meta-type ids of the six types.
bool isOptionType(int typeId);
// The value of a variant holding one of the six types.
bool optionValue(const QVariant& value, qint32* out);
// The text of an option value in its type's table; a value the table lacks shows as its number,
// so a value the joint reports is never a blank cell. Empty for a variant of another type.
QString optionText(const QVariant& value);

}  // namespace optiontexts
