/*
 * Logs at error level a value that does not fit a data type, naming the type code and the value.
 */
#include "type.h"

namespace typedaccess {

void logRefused(int dataType, const QVariant& value) {
    LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
        << "value \"" << value.toString().toStdString() << "\" does not fit data type " << dataType
        << ", nothing written";
}

}  // namespace typedaccess
