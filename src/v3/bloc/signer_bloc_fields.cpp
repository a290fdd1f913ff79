// The field handlers of the process signing controller. Until they are filled in, each writes its
// trace tag and returns.
#include "v3/bloc/signer_bloc.h"

namespace velmora::process {

// Handlers for choosing signers and for selecting, jumping to, placing and confirming fields. Each
// returns the task of traceOnly with its own tag and reads nothing from its event, so no selection
// is recorded here.
QCoro::Task<> SignerBloc::onSignerSelect(std::shared_ptr<const OnSignerSelectEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.SIGNER.SELECT: "));
}

QCoro::Task<> SignerBloc::onFieldTypeSelect(std::shared_ptr<const OnFieldTypeSelectEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.FIELD.TYPE.SELECT: "));
}

// The tag ends in KEY: but no key is handed over with it, because the event parameter is unnamed.
// onFieldAddedSelect does the same under its own tag.
QCoro::Task<> SignerBloc::onFieldSignedSelect(std::shared_ptr<const OnFieldSignedSelectEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.FIELD.SIGNED.SELECT: KEY:"));
}

QCoro::Task<> SignerBloc::onFieldAddedSelect(std::shared_ptr<const OnFieldAddedSelectEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.FIELD.ADDED.SELECT: KEY:"));
}

QCoro::Task<> SignerBloc::onJumpToSignSelected(std::shared_ptr<const OnFieldJumpToSignSelectedEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.FIELD.JUMP.SELECTED: "));
}

QCoro::Task<> SignerBloc::onJumpNextToSign(std::shared_ptr<const OnFieldJumpNextToSignEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.FIELD.JUMP.NEXT: "));
}

QCoro::Task<> SignerBloc::onFieldToAddSelected(std::shared_ptr<const OnFieldToAddSelected>) {
    return traceOnly(QStringLiteral("BLC.SGN.FIELD.TOADD.SELECT: "));
}

// This tag lacks the TOADD part that the selection step before it carries, so a search on TOADD
// finds the selection but not the placement.
QCoro::Task<> SignerBloc::onFieldToAddPositioned(std::shared_ptr<const OnFieldToAddPositioned>) {
    return traceOnly(QStringLiteral("BLC.SGN.FIELD.POSITIONED: "));
}

QCoro::Task<> SignerBloc::onFieldConfirmAction(std::shared_ptr<const OnFieldConfirmAction>) {
    return traceOnly(QStringLiteral("BLC.SGN.FIELD.CONFIRM.ACTION: "));
}

}  // namespace velmora::process
