// The program's folders in the user's home: where the data folder is, for every library and start-up;
// and, for the libraries below the standalone store service, the data folder start-up made (the store
// service makes it and installs where it is).
#pragma once

#include <QString>
#include <functional>

namespace velmora {

// The user's home folder: HOME, else USERPROFILE, else the one the system's user database gives ("" when
// there is none).
QString userHomeFolder();

// Where the data folder is: ".velmora" in the user's home folder ("" when there is no home folder). The
// one place its path is written: start-up, the single-instance guard and the store service ask here.
QString dataFolderOfHome();

// The data folder start-up made ("" before it did, or while no store service installed its source).
QString dataFolder();
// The store service installs where the data folder is (none removes it).
void setDataFolderSource(std::function<QString()> source);

}  // namespace velmora
