// The system browser over QDesktopServices.
#include "core/platform/browser_opener.h"

#include <QDesktopServices>

namespace velmora {

namespace {

// Hands web addresses to the desktop through one shared opener: instance() returns the replacement
// set by setForTests() while there is one, and otherwise a SystemBrowser made on first use.
class SystemBrowser final : public BrowserOpener {
public:
    bool open(const QUrl& url) override { return isOpenable(url) && QDesktopServices::openUrl(url); }
};

BrowserOpener* g_override = nullptr;

}  // namespace

BrowserOpener& BrowserOpener::instance() {
    static SystemBrowser system;
    return g_override ? *g_override : system;
}

void BrowserOpener::setForTests(BrowserOpener* opener) {
    g_override = opener;
}

bool BrowserOpener::isOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // A web scheme alone is not enough: "https:" without a host is refused.
    return url.isValid() && !url.isRelative() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

}  // namespace velmora
