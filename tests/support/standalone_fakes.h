// Fakes of the outside world for tests of the standalone screens: a host shell that answers every call
// with nothing, and the recording browser opener.
#pragma once

#include "core/platform/host_channel.h"
#include "support/recording_browser.h"

namespace velmora::test {

class QuietHost : public HostChannel {
public:
    QuietHost() : HostChannel("quiet") {}
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

}  // namespace velmora::test
