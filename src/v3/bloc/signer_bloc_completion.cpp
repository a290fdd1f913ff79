// The completion handlers of the process signing controller. Until they are filled in, each writes
// its trace tag and returns.
#include "v3/bloc/signer_bloc.h"

namespace velmora::process {

// Each handler passes a fixed tag to traceOnly and returns the resulting task as its own. None of
// them is a coroutine, and the unnamed parameters show that no event data is read. Once a body
// uses co_await, C++ no longer allows the plain return there, so the traceOnly call has to be
// awaited instead.
QCoro::Task<> SignerBloc::doBackShow(std::shared_ptr<const DoBack>) {
    return traceOnly(QStringLiteral("BLC.SGN.BACK.DO "));
}

QCoro::Task<> SignerBloc::doRevert(std::shared_ptr<const DoRevert>) {
    return traceOnly(QStringLiteral("BLC.SGN.REVERT.DO "));
}

QCoro::Task<> SignerBloc::doComplete(std::shared_ptr<const DoComplete>) {
    return traceOnly(QStringLiteral("BLC.SGN.COMPLETE.DO "));
}

QCoro::Task<> SignerBloc::doCallOTP(std::shared_ptr<const CallOtpEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.CALL.OTP.DO "));
}

// The tag reads SEND.NEW.OTP, so a log search by the handler's name does not find it.
QCoro::Task<> SignerBloc::doNewOTP(std::shared_ptr<const NewOtpEvent>) {
    return traceOnly(QStringLiteral("BLC.SGN.SEND.NEW.OTP.DO "));
}

QCoro::Task<> SignerBloc::doConfirmComplete(std::shared_ptr<const DoConfirmComplete>) {
    return traceOnly(QStringLiteral("BLC.SGN.COMPLETE.CONFIRM "));
}

QCoro::Task<> SignerBloc::doCancelComplete(std::shared_ptr<const DoCancelComplete>) {
    return traceOnly(QStringLiteral("BLC.SGN.COMPLETE.CANCEL "));
}

QCoro::Task<> SignerBloc::onProcessingComplete(std::shared_ptr<const OnProcessingComplete>) {
    return traceOnly(QStringLiteral("BLC.SGN.COMPLETE.DOING: "));
}

QCoro::Task<> SignerBloc::doSpidLogin(std::shared_ptr<const DoSPIDLogin>) {
    return traceOnly(QStringLiteral("BLC.SGN.SPID.LOGIN"));
}

}  // namespace velmora::process
