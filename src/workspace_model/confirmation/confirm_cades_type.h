// The entries of the confirmation panel's envelope popup, in their order: each names the kind of CAdES
// envelope it chooses for the run.
#pragma once

#include <QList>
#include <QString>

#include "model/documents/standalone/cades_type_list.h"

namespace velmora::standalone {

enum class ConfirmCadesType { parallel, matrioska };

const QList<ConfirmCadesType>& confirmCadesTypes();
CadesTypeList cadesTypeOf(ConfirmCadesType entry);
QString confirmCadesTypeLabel(ConfirmCadesType entry);

}  // namespace velmora::standalone
