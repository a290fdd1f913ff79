// Fakes of the outside world for tests of the standalone screens: a host shell that answers every call
// with nothing, and a browser opener that records the addresses it was asked to open.
#pragma once

#include <QList>
#include <QUrl>

#include "platform/host_channel.h"
#include "tarvos/client/browser_opener.h"

namespace velmora::test {

class QuietHost : public HostChannel {
public:
    QuietHost() : HostChannel("quiet") {}
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

class RecordingBrowser : public BrowserOpener {
public:
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

}  // namespace velmora::test
