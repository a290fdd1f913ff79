// The model library's singletons back to their first state, for tests (see model_reset.h).
#include "model/model_reset.h"

#include "model/process_case/signing_conf_visible.h"
#include "model/progress/process/global_signing_state.h"
#include "model/signer/process/signer_bean.h"
#include "model/signer/standalone/signer.h"
#include "model/signer/standalone/signer_settings.h"
#include "model/store/process/store_service.h"
#include "model/store/shared/store_service.h"

namespace velmora {

// Calls resetForTests on seven singletons: four of the process interface, then the shared store,
// then the standalone signer and its settings. The two StoreService classes are distinct types in
// different namespaces, so resetting one leaves the other as it was.
void resetModelForTests() {
    process::StoreService::resetForTests();
    process::SigningConfVisible::resetForTests();
    process::GlobalSigningState::resetForTests();
    process::SignerBean::resetForTests();
    shared::StoreService::resetForTests();
    standalone::Signer::resetForTests();
    standalone::SignerSettings::resetForTests();
}

}  // namespace velmora
