// Application-wide event filters see the objects of every library, QtWebEngine's scene items too, and
// those are built without C++ type information. UndefinedBehaviorSanitizer's check of the dynamic type
// of a call cannot verify such an object and reports it, so the one call a filter makes on an object it
// does not know yet is left out of that check.
#pragma once

#include <QObject>

namespace velmora {

// Whether an object an application-wide event filter sees is a widget.
__attribute__((no_sanitize("vptr"))) inline bool isWidgetObject(const QObject* object) {
    return object->isWidgetType();
}

}  // namespace velmora
