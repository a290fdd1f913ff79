// Text forms of the field enumerations.
#include "process/fields/field_types.h"

namespace velmora::process {
namespace {

// Turns the field enumerations into text by using a value's number as the index into a table of
// names; toString puts the type name and a dot before it, valueName does not.
template <typename E, std::size_t N>
QString nameOf(E value, const char* const (&names)[N]) {
    return QString::fromLatin1(names[static_cast<std::size_t>(value)]);
}

const char* const kFieldTypes[] = {"empty", "sign", "stamp", "text", "date"};
const char* const kFieldStates[] = {"empty", "completed", "adding", "added", "todo", "cmd"};
const char* const kMandatory[] = {"empty", "mandatory", "optional"};
const char* const kActions[] = {"empty", "adding", "added", "moving", "moved", "completed"};

}  // namespace

QString toString(FieldType value) {
    return QStringLiteral("FieldType.") + nameOf(value, kFieldTypes);
}
QString toString(FieldState value) {
    return QStringLiteral("FieldState.") + nameOf(value, kFieldStates);
}
QString toString(FieldMandatory value) {
    return QStringLiteral("FieldMandatory.") + nameOf(value, kMandatory);
}
QString toString(PositionAction value) {
    return QStringLiteral("PositionAction.") + valueName(value);
}
QString valueName(PositionAction value) {
    return nameOf(value, kActions);
}

}  // namespace velmora::process
