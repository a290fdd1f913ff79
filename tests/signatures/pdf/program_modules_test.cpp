// The modules beside the program: looked for in the program's own folder only (never the working folder),
// loaded once, and a missing one gives no object and says why once.
#include "core/utils/program_modules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/logging/logger.h"
#include "signatures/pdf/pdf_revisions_library.h"
#include "support/service_reset.h"

using namespace velmora;

namespace {

class ProgramModules : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::setRootLevel(Level::All);
        listener = Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
    }
    void TearDown() override {
        Logger::removeListener(listener);
        setProgramModuleFolderForTests(QStringLiteral(VELMORA_PROGRAM_MODULE_DIR));
        QDir::setCurrent(workingFolder);
        ServicesTest::TearDown();
    }

    const Logger log{QStringLiteral("ModulesTest")};
    QStringList lines;
    int listener = 0;
    const QString workingFolder = QDir::currentPath();
};

}  // namespace

TEST_F(ProgramModules, TheProgramsModuleLoadsOnceWithItsInterfaces) {
    ProgramModule signatures("velmora_pdf_signatures", log, "TEST.SIGNATURES");
    QObject* first = signatures.object();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(qobject_cast<PdfRevisionsLibrary*>(first), nullptr);
    EXPECT_EQ(signatures.object(), first);
    EXPECT_EQ(lines.filter("TEST.SIGNATURES.LOADED").size(), 1);
}

TEST_F(ProgramModules, AModuleOutsideTheProgramsFolderIsNotLoadedAndTheReasonIsSaidOnce) {
    // The module sits in the working folder, the program's folder is empty: the working folder is not
    // searched.
    QTemporaryDir programFolder;
    setProgramModuleFolderForTests(programFolder.path());
    QDir::setCurrent(QStringLiteral(VELMORA_PROGRAM_MODULE_DIR));
    ProgramModule render("velmora_pdf_render", log, "TEST.RENDER");
    QString first;
    EXPECT_EQ(render.object(&first), nullptr);
    EXPECT_FALSE(first.isEmpty());
    QString second;
    EXPECT_EQ(render.object(&second), nullptr);
    EXPECT_EQ(second, first);
    const QStringList said = lines.filter("TEST.RENDER.NOT.LOADED: ");
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith("SEVERE")) << said[0].toStdString();
}
