// The CAdES envelope kind of a process field's signing options.
#pragma once

#include <QString>

namespace velmora::process {

// none: not an envelope (or not chosen); parallel: beside the earlier signatures; matrioska: around the
// whole earlier envelope.
enum class CadesTypeList { none, parallel, matrioska };

inline QString toString(CadesTypeList type) {
    switch (type) {
        case CadesTypeList::parallel:
            return QStringLiteral("CadesTypeList.parallel");
        case CadesTypeList::matrioska:
            return QStringLiteral("CadesTypeList.matrioska");
        case CadesTypeList::none:
            break;
    }
    return QStringLiteral("CadesTypeList.none");
}

}  // namespace velmora::process
