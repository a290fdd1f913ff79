// Signature provider kinds.
#include "model/process_platform/signer_provider.h"

namespace velmora {

// Maps provider kinds to their lower-case names, and provider codes to kinds. toString builds on
// providerTypeName, while setCode fills kind and code together and leaves key alone.
QString providerTypeName(ProviderType type) {
    switch (type) {
        case ProviderType::none:
            return QStringLiteral("none");
        case ProviderType::qes:
            return QStringLiteral("qes");
        case ProviderType::es:
            return QStringLiteral("es");
        case ProviderType::eas:
            return QStringLiteral("eas");
        case ProviderType::osqes:
            return QStringLiteral("osqes");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("none");
}

QString toString(ProviderType type) {
    return QStringLiteral("ProviderType.") + providerTypeName(type);
}

bool SignerProvider::setCode(const QString& value) {
    // Makes the match ignore case: "qes" selects qes and is stored as "QES".
    const QString upper = value.toUpper();
    ProviderType selected;
    if (upper == QLatin1String("QES"))
        selected = ProviderType::qes;
    else if (upper == QLatin1String("ES"))
        selected = ProviderType::es;
    else if (upper == QLatin1String("EAS"))
        selected = ProviderType::eas;
    else if (upper == QLatin1String("OSQES"))
        selected = ProviderType::osqes;
    else
        return false;
    // Written only after a match, so a refused code cannot leave kind and code disagreeing.
    type = selected;
    code = upper;
    return true;
}

}  // namespace velmora
