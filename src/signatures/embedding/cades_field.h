// The options of one CAdES signature: time stamp, long-term-validation data and the envelope mode.
#pragma once

#include <QString>

namespace velmora {

// `matrioska`: the whole file becomes the content of a new envelope with one signer (the default).
// `parallel`: the content of the document's envelope is signed again and the new signer joins the
// existing ones in a new envelope.
enum class CAdESSignatureType { matrioska, parallel };

// "CAdESSignatureType.matrioska" or "CAdESSignatureType.parallel".
inline QString toString(CAdESSignatureType type) {
    return type == CAdESSignatureType::parallel ? QStringLiteral("CAdESSignatureType.parallel")
                                                : QStringLiteral("CAdESSignatureType.matrioska");
}

class CAdESField {
public:
    bool timestamp = false;
    bool ltv = false;
    CAdESSignatureType type = CAdESSignatureType::matrioska;
};

}  // namespace velmora
