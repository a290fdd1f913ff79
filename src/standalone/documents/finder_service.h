// Asks the host to show a document in the system file browser, through the finder channel.
#pragma once

#include <QCoroTask>
#include <QString>

namespace velmora::standalone {

class FinderService {
public:
    // Invokes "openFinder" with the path as its single argument and answers "" once the host answered. A
    // failure of the channel is passed on.
    static QCoro::Task<QString> gotoFinder(QString path);
};

}  // namespace velmora::standalone
