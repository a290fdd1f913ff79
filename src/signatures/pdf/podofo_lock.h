// PoDoFo keeps state for the whole process: a document it makes or reads dates itself through the C
// library's localtime(), whose answer lies in one buffer for all threads. The analysis reads documents
// on threads of the pool while signing writes them on the window's thread, so each use of PoDoFo that
// makes or reads a document holds this lock.
#pragma once

#include <mutex>

namespace velmora {

inline std::mutex& podofoLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace velmora
