// The standalone signer singleton.
#include "auth/model/signer.h"

namespace velmora::standalone {

Signer& Signer::instance() {
    static Signer signer;
    return signer;
}

void Signer::resetForTests() {
    instance() = Signer();
}

}  // namespace velmora::standalone
