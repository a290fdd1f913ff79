// The program's folders in the user's home, for the libraries below the standalone store service: the
// store service makes the data folder at start-up and installs where it is.
#pragma once

#include <QString>
#include <functional>

namespace velmora {

// The user's home folder: HOME, else USERPROFILE, else the one the system's user database gives ("" when
// there is none).
QString userHomeFolder();

// The data folder start-up made ("" before it did, or while no store service installed its source).
QString dataFolder();
// The store service installs where the data folder is (none removes it).
void setDataFolderSource(std::function<QString()> source);

}  // namespace velmora
