// A browser opener for tests that records the addresses it was asked to open and opens nothing.
#pragma once

#include <QList>
#include <QUrl>

#include "core/platform/browser_opener.h"

namespace velmora::test {

class RecordingBrowser : public BrowserOpener {
public:
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

}  // namespace velmora::test
