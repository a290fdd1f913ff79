// The command-bar model.
#include "v3/logic/signing_conf_command.h"

namespace velmora::process {

SigningConfCommand& SigningConfCommand::instance() {
    static SigningConfCommand* model = new SigningConfCommand;  // kept until the program ends
    return *model;
}

}  // namespace velmora::process
