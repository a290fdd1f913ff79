// The system browser seam: the one way the program opens a web address outside itself (support and
// password-recovery pages, return addresses). Only http and https addresses are ever opened. Tests
// install a recording fake.
#pragma once

#include <QUrl>

namespace velmora {

class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;

    static BrowserOpener& instance();
    // Test seam: installs a replacement (nullptr restores the system browser). The caller keeps ownership.
    static void setForTests(BrowserOpener* opener);

    // A valid absolute http or https address with a host.
    static bool isOpenable(const QUrl& url);
    // True when the address is openable and the system could hand it to the browser.
    virtual bool open(const QUrl& url) = 0;
};

}  // namespace velmora
