// The finder channel "it.kelvaro.dranvik/finder": our own host side of it. "openAs" answers the file
// the program was started with, "openFinder" opens a folder in the system file browser, and the
// host's "setFileName"/"setFileLoaded" calls reach the running interface's handler.
#pragma once

#include <QStringList>
#include <functional>

#include "core/platform/host_channel.h"

namespace velmora {

class FinderChannel : public HostChannel {
public:
    static constexpr const char* kChannelName = "it.kelvaro.dranvik/finder";

    FinderChannel();

    // The channel the program uses; tests may install a replacement (nullptr restores the real one).
    static HostChannel& instance();
    static void setForTests(HostChannel* channel);

    // The program's own arguments, for "openAs".
    void setStartArguments(const QStringList& arguments) { _startArguments = arguments; }

    // "openAs": the first start argument that names an existing regular file, else nothing; launch
    // parameters (key=value) are never taken for a file.
    // "openFinder" (a path): a folder is opened in the system file browser; a file is shown selected in
    // its folder (the desktop's file manager over D-Bus where there is one, else its folder is opened),
    // and is never opened or run itself. Answers true when the browser was asked, false for a path that
    // names nothing.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant argument) override;

    // Test seam: what opens a folder (the system file browser by default). Setting it also leaves the
    // desktop's file manager out: a file's folder goes to this opener.
    void setFolderOpenerForTests(std::function<bool(const QString&)> opener) {
        _openFolder = std::move(opener);
        _showItem = nullptr;
    }

private:
    QStringList _startArguments;
    std::function<bool(const QString&)> _openFolder;
    // Shows one file selected in its folder; false when no file manager took the request.
    std::function<QCoro::Task<bool>(QString)> _showItem;
};

}  // namespace velmora
