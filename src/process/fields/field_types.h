// The enumerations of the process field model. A value prints as the type name, a dot and the value
// name ("FieldState.todo").
#pragma once

#include <QString>

namespace velmora::process {

// The kind of a field; every process field is `sign`; `empty` stands for every kind in filters.
enum class FieldType { empty, sign, stamp, text, date };
// adding: being placed by the signer; added: placed by the signer; todo: assigned by the case;
// completed: signed (found by the analysis), also every CAdES command field; empty and cmd draw nothing.
enum class FieldState { empty, completed, adding, added, todo, cmd };
// Completed fields carry empty; placed fields mandatory; to-do fields mandatory unless the case marks
// them optional.
enum class FieldMandatory { empty, mandatory, optional };
// The geometry step, which decides how a field is converted when it is rendered; adding and added
// behave alike, so do moved and completed.
enum class PositionAction { empty, adding, added, moving, moved, completed };

QString toString(FieldType value);
QString toString(FieldState value);
QString toString(FieldMandatory value);
QString toString(PositionAction value);
// The bare value name ("moving").
QString valueName(PositionAction value);

}  // namespace velmora::process
