// The kind of CAdES envelope of one field or signing run.
#pragma once

#include <QString>

namespace velmora::standalone {

// none; parallel: a further signature beside the existing ones in the same envelope; matrioska: a new
// envelope around the whole earlier one.
enum class CadesTypeList { none, parallel, matrioska };

QString toString(CadesTypeList type);
// The translated label the confirmation panel shows for the kind.
QString cadesTypeLabel(CadesTypeList type);

}  // namespace velmora::standalone
