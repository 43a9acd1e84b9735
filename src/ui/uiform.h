// What the forms built in code share: object names and translated texts, set as a designer form
// would set them (texts translated in the form's own context).
//
// Threads: GUI thread.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace uiform {

inline QString tr(const char* context, const char* text) {
    return QCoreApplication::translate(context, text);
}

template <class W>
W* named(W* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

template <class W>
W* withText(W* widget, const char* name, const char* context, const char* text) {
    named(widget, name)->setText(tr(context, text));
    return widget;
}

}  // namespace uiform
