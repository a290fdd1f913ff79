// The text patterns of the preset editor.
#include "workspace_model/presets/pattern_di_firma.h"

#include <algorithm>

#include "core/localization/locale_service.h"

namespace velmora::standalone {

QString PatternDiFirmaExt::name(PatternDiFirma pattern) {
    const int number = std::min(static_cast<int>(pattern), 4) + 1;
    return LocaleService::translate(QStringLiteral("sett.signatures.txt.pattern.0%1").arg(number));
}

}  // namespace velmora::standalone
