// Local files the program reads and writes: only regular files of a bounded size are read (a FIFO never
// blocks, a link to a device never fills the memory), a store that cannot be read is set aside, and the
// file dialogs offer the file's type.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "core/localization/locale_service.h"
#include "core/storage/file_dialogs.h"
#include "core/storage/key_value_store.h"
#include "support/test_env.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace velmora;

namespace {

// The hostile things a path may name instead of a regular file of a sensible size.
struct Hostile {
    const char* name;
    std::function<bool(const QString& path)> make;
};

std::vector<Hostile> hostileFiles(qint64 tooLarge) {
    return {
#ifndef Q_OS_WIN
        {"a FIFO with no writer",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; }},
        {"a link to an endless device",
         [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
#endif
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }},
        {"a file past the bound",
         [tooLarge](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(tooLarge);  // sparse: no disk used
         }},
    };
}

}  // namespace

// A store that is not a regular file, or is too large, is refused with a coded message at once; the
// store starts empty and its first write sets the thing aside and writes a regular file in its place.
TEST(LocalFiles, StoreReadsOnlyARegularFileOfBoundedSize) {
    for (const Hostile& hostile : hostileFiles(KeyValueStore::kMaxFileBytes + 1)) {
        SCOPED_TRACE(hostile.name);
        QTemporaryDir folder;
        const QString path = folder.path() + "/store.json";
        ASSERT_TRUE(hostile.make(path));
        KeyValueStore store(path);
        try {
            store.open();
            ADD_FAILURE() << "the store was read";
        } catch (const StoreException& e) {
            EXPECT_EQ(e.code(), "STORE.READ");
        }
        EXPECT_FALSE(store.contains("language"));
        store.setString("language", "it");
        store.flush();  // the store's writer thread has written the file
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        EXPECT_EQ(
            QDir(folder.path()).entryList({"store.json.broken-*"}, QDir::AllEntries | QDir::System).size(),
            1);
        KeyValueStore reread(path);
        reread.open();
        EXPECT_EQ(reread.getString("language"), "it");
    }
}

// A picked or dropped file is read, off the window's thread, only when it is a regular file of at most
// the document bound; anything else gives no bytes and a coded reason.
TEST(LocalFiles, PickedFilesAreRegularFilesOfBoundedSize) {
    QTemporaryDir folder;
    test::writeFile(folder.path() + "/small.pdf", "%PDF-1.7");
    PickedFile small = test::runTask(PickedFile::readOffThread(folder.path() + "/small.pdf"));
    EXPECT_EQ(small.bytes, QByteArray("%PDF-1.7"));
    EXPECT_EQ(small.name, "small.pdf");

    std::vector<Hostile> cases = hostileFiles(PickedFile::kMaxBytes + 1);
    cases.push_back({"a missing file", [](const QString&) { return true; }});
    for (const Hostile& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        const QString path = folder.path() + "/" + QString::fromLatin1(hostile.name).replace(' ', '-');
        ASSERT_TRUE(hostile.make(path));
        const PickedFile file = test::runTask(PickedFile::readOffThread(path));
        EXPECT_FALSE(file.bytes.has_value());
        EXPECT_TRUE(file.error.contains(QRegularExpression("^FILE\\.(NOT\\.REGULAR|TOO\\.LARGE|MISSING)-")))
            << file.error.toStdString();
    }
}

// What a save dialog offers for the proposed file: the type's translated filter with its suffix in both
// cases, the suffix added to a name typed without one; a name without a suffix offers every file and adds
// nothing. The image chooser's filter is translated and takes PNG and JPEG under both JPEG suffixes.
TEST(LocalFiles, DialogsOfferTheFileTypeInTheCurrentLanguage) {
    test::runTask(LocaleService::instance().change(LanguageTypes::english));
    const struct {
        const char* name;
        const char* filter;
        const char* suffix;
    } cases[] = {
        {"contract-signed.pdf", "PDF documents (*.pdf *.PDF)", "pdf"},
        {"REPORT-signed.PDF", "PDF documents (*.pdf *.PDF)", "PDF"},
        {"offer.docx.p7m", "Signed envelopes (*.p7m *.P7M)", "p7m"},
        {"Velmora-Log-20260105_101500.zip.p7e", "Encrypted log archives (*.p7e *.P7E)", "p7e"},
        {"notes.txt", "TXT files (*.txt *.TXT)", "txt"},
        {"README", "All files (*)", ""},
        {".profile", "All files (*)", ""},
        {"draft.", "All files (*)", ""},
    };
    for (const auto& c : cases) {
        const SaveFileTypes types = SaveFileTypes::forName(QString::fromUtf8(c.name));
        EXPECT_EQ(types.nameFilters, QStringList{QString::fromUtf8(c.filter)}) << c.name;
        EXPECT_EQ(types.defaultSuffix, QString::fromUtf8(c.suffix)) << c.name;
    }
    EXPECT_EQ(imageNameFilter(), "Images (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG)");
    test::runTask(LocaleService::instance().change(LanguageTypes::italiano));
    EXPECT_EQ(SaveFileTypes::forName("contratto-signed.pdf").nameFilters,
              QStringList{"Documenti PDF (*.pdf *.PDF)"});
    EXPECT_EQ(imageNameFilter(), "Immagini (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG)");
}
