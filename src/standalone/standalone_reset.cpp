// The standalone library's singletons back to their first state, for tests (see standalone_reset.h).
#include "standalone/standalone_reset.h"

#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/upload_service.h"
#include "standalone/login/auth_bloc.h"
#include "standalone/menus/menu_registry.h"
#include "standalone/workspace_controller/method_channel_omni_bloc.h"

namespace velmora::standalone {

void resetStandaloneForTests() {
    MethodChannelOmniBloc::resetForTests();
    MultidocService::resetForTests();
    FieldsService::resetForTests();
    DocumentsStack::resetForTests();
    UploadService::resetForTests();
    MenuRegistry::resetForTests();
    // The login form keeps what was typed for the program's run (the page shows the last user id again
    // after a logout); a test starts with an empty form, made again with the next login controller.
    AuthBloc::basicValidator() = MyFormValidator();
}

}  // namespace velmora::standalone
