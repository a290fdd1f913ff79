// Writing signed documents where the user chose, shared by both local stores: the folder check of a
// save, replacing a file atomically, and writing under a free name without ever replacing a file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmora::signed_files {

// "|SAME:<folder>" when all the given folders are one, else "|NOT.SAME" ("|SAME:" for none).
QString sameFolderDetail(const QStringList& folders);

// Writes the bytes to the path through a temporary file renamed over any file there. Raises
// std::runtime_error when it cannot.
void writeReplacing(const QString& path, const QByteArray& bytes);

// Writes the bytes to the path when no file is there, else to "<stem>-<n>.<ext>" with the first free n
// (stem and extension split on the file-name part only; no extension gives "<stem>-<n>"). No file is ever
// replaced. Answers the path written; raises std::runtime_error when it cannot write.
QString writeUnderFreeName(const QString& path, const QByteArray& bytes);

}  // namespace velmora::signed_files
