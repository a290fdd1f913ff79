// The process library's singletons back to their first state, for tests (see process_reset.h).
#include "process/process_reset.h"

#include "core/validation/my_validators.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/documents/upload_service.h"
#include "process/fields/field_service.h"

namespace velmora::process {

void resetProcessForTests() {
    SignerBlocSingleton::resetForTests();
    // The form holds the code typed into the completion dialog; the next controller adds it anew.
    SignerBloc::formValidator() = MyFormValidator();
    MultidocService::resetForTests();
    FieldService::resetForTests();
    StackService::resetForTests();
    UploadService::resetForTests();
    SigningConfCommand::resetForTests();
}

}  // namespace velmora::process
