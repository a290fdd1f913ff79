// The process signing singleton.
#include "v3/logic/signer_bean.h"

namespace velmora::process {

SignerBean& SignerBean::instance() {
    static SignerBean bean;
    return bean;
}

void SignerBean::resetForTests() {
    instance() = SignerBean();
}

}  // namespace velmora::process
