// The façade of the standalone document services behind the workspace. Loading side: one PDF viewer per
// document (made through the installed viewer factory, so this library needs no widgets), the field
// controls over each page, the wait until every document is shown, the analysis of the signatures
// already in the documents with their found fields and .p7m level boxes, deletion and selection. Signing
// side: the run that opens the remote session, signs every PAdES field and CAdES request, closes the
// session and hands the signed documents to saving; reload and undo of the signed copies. It owns the
// three progress records the workspace controller polls.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/bloc/launch.h"
#include "core/logging/logger.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "core/utils/work_stop.h"
#include "model/documents/standalone/submission_params.h"
#include "model/documents/standalone/vistra_handle.h"
#include "model/progress/standalone/selecting_status.h"
#include "model/progress/standalone/sign_progress_status.h"
#include "model/progress/standalone/uploading_status.h"
#include "signatures/embedding/pades_field.h"
#include "signatures/embedding/pades_update_check.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"

namespace velmora {
class TraceEvent;
}

namespace velmora::standalone {

class MultidocService {
public:
    // A PDF or envelope with this exact name makes the run fail after its signature was obtained, with
    // the code "XXXXX": the hook the support staff use to try a failing run.
    static constexpr const char* kFailingPdfName = "00-error.pdf";
    static constexpr const char* kFailingP7mName = "00-error.pdf.p7m";
    // The code of a run that ended well but signed nothing.
    static constexpr const char* kNothingSignedCode = "C.NOTHING.SIGNED";
    // The code of a run stopped by a close of the window or a logout: what it signed before the stop is
    // kept and waits to be saved (keptByLastRun), nothing more is signed.
    static constexpr const char* kStoppedCode = "C.RUN.STOPPED";
    // A failure while the signature of a document was being made, by the kind of signature.
    static constexpr const char* kPadesFailureCode = "C.PADES.SIGN";
    static constexpr const char* kCadesFailureCode = "C.CADES.SIGN";
    // A run this machine cannot carry through is refused before the service is asked for anything (no code
    // sent, no session opened, no signature made): its code names the kind of signature it would have made
    // first, its cause what is missing, and its text where.
    static constexpr const char* kPadesLocalCode = "C.PADES.LOCAL";
    static constexpr const char* kCadesLocalCode = "C.CADES.LOCAL";
    static constexpr const char* kTemporaryFolderCause = "TEMPORARY.FOLDER";
    static constexpr const char* kDocumentUnreadableCause = "DOCUMENT.UNREADABLE";
    struct LocalRefusal {
        QString code;
        QString cause;
        // "<folder or document>: <reason>".
        QString text;
    };

    static MultidocService& instance();

    static DocumentsStack& documentsStack() { return DocumentsStack::instance(); }
    static FieldsService& fieldsService() { return FieldsService::instance(); }

    // Drops the found signatures, the fields and the documents (the stack gets its placeholder back);
    // a running signing run stops before its next document, and the typed code is forgotten.
    void reset();

    // Selection.
    int getDocSelected() const { return documentsStack().selectedIndex; }
    QString getDocSelectedKey() const { return documentsStack().selectedKey; }
    std::shared_ptr<MultidocDocument> setDocSelected(int index) {
        return documentsStack().selectByIndex(index);
    }
    // The selected document's name cut to 70 characters; "" without one.
    QString getDocName() const;

    // Viewer handles: null when the document has none.
    std::shared_ptr<VistraHandle> getHandle(int index) const;
    std::shared_ptr<VistraHandle> getHandleByKey(const QString& key) const;
    std::shared_ptr<VistraHandle> getVistraSelectedHandle() const { return getHandle(getDocSelected()); }
    // The selected document's viewer. Raises TarvosException (empty code) when it has none.
    std::shared_ptr<PdfViewerController> getVistraSelectedController() const;

    // One viewer per document not yet rendered (all documents are selected in turn, the last stays).
    // A failure is raised as TarvosException (a TarvosException as it is, any other with empty code).
    QCoro::Task<> createPdfHandles();
    // The handle and viewer of one document. A document whose bytes the viewer cannot open (or with
    // nothing to show) is shown with the empty placeholder page and counts as rendered.
    std::shared_ptr<VistraHandle> instanceHandle(int index,
                                                 const std::shared_ptr<MultidocDocument>& document);
    // Waits (400 ms steps) until every active document is rendered, selecting each one still waiting in
    // turn, then selects the document to show and rebuilds the menus.
    QCoro::Task<> loading();
    // Starts the analysis of every active document not analysed yet and builds the found fields; each
    // analysis builds them again when it ends.
    QCoro::Task<> analyzeDocuments();
    // The found signatures and level boxes from the analysis results.
    void setSignedFields();
    // Closes a document (its fields, found signatures, bytes and temporary copy go) and selects the
    // next one; closing the last one resets the workspace.
    QCoro::Task<> deleteDocument(QString key);
    // The index to select after the document at `deleted` was closed while `selected` was selected.
    int docToSelect(int selected, int deleted) const;
    // The viewer of the document lays its field controls out again (every viewer for "").
    void refreshOverlays(const QString& docKey) const;

    // What a run of the fields to sign needs on this machine: each document to sign has content it can
    // read, and the temporary folder can take the signed copies (the program's own folder, no link,
    // writable, with at least the documents' size free). nullopt when it has it all.
    std::optional<LocalRefusal> localRefusal() const;
    // Asked before a code is sent and before the session opens: a refusal is recorded on the signer's
    // session as a failed run's (its code, and its cause with the folder or document). True when refused.
    bool refuseLocally();

    // The PDFs the last confirmation refused (see refuseDocuments): the run leaves each as it is, with its
    // fields.
    RefusedDocuments refusedDocuments;
    // At confirmation, before a code is sent: each PDF's updates are prepared and judged as the writer will
    // write them (PAdESUpdateCheck, on the pool), and the PDFs refused are kept in `refusedDocuments`. When
    // the run would then sign nothing, the refusal is recorded on the signer's session as a refused run's
    // (its code, the cause "DOCUMENT.REFUSED", each PDF refused with why) and the answer is true.
    // `checkProgress` follows the check; `onNext` is called as each PDF's turn comes.
    QCoro::Task<bool> refuseDocuments(std::function<void()> onNext = {});
    // Gives up the check under way (the person cancelled it, or the program is ending): its work leaves
    // the pool within a revision or an object read, and refuseDocuments ends at once, refusing nothing,
    // with checkStopped() true.
    void stopCheck() { _checkStop.stop(); }
    // The last check was given up before its end.
    bool checkStopped() const { return _checkStop.stopped(); }
    // How far the check at confirmation has gone: the PDFs it judges, those judged so far, and the name of
    // the one being judged ("" once it ended).
    struct CheckProgress {
        int documents = 0;
        int checked = 0;
        QString name;
    };
    CheckProgress checkProgress;
    // What the run signs, as the confirmation counts it: the fields to sign (PAdES and CAdES), less the PAdES
    // fields of the PDFs refused at confirmation, and the documents that keep one of them.
    struct RunCounts {
        int documents = 0;
        int pades = 0;
        int cades = 0;
        int padesTimestamps = 0;  // PAdES fields with their own time-stamp switch on
        int cadesTimestamps = 0;
        int fields() const { return pades + cades; }
    };
    RunCounts runCounts() const;

    // The signing run. Its outcome shows in `signProgressStatus`, the session's success flag and code
    // and the documents. A run that fails keeps every document it signed (the service made those
    // signatures and counted them): each holds its signed content, loses the fields signed and waits to be
    // saved, as after a run that ended well, and `keptByLastRun` names them. The other documents go back
    // to what they were before the run, with their fields, so a new run signs only them. A run refused on
    // this machine (localRefusal) fails before the service is asked for anything.
    QCoro::Task<> processing();
    QCoro::Task<> processingPAdES();
    QCoro::Task<> processingCAdES();
    // Every document with a temporary signed copy takes its content, one after the other, each read on the
    // pool. A copy that cannot be read is logged and its document keeps the signed content it took when it
    // was signed, still to be saved.
    QCoro::Task<> reloadSigned();
    // The documents the last run signed before it failed, kept signed and waiting to be saved; empty after
    // a run that did not fail or signed nothing before it failed.
    QStringList keptByLastRun;
    // What an undo did: the documents put back, and the signed ones it left as they were, each with the
    // code of why: kUndoSavedCode for one saved since it was signed (what it was before is not kept),
    // kUndoFailedCode for one that could not be put back.
    static constexpr const char* kUndoSavedCode = "UNDO.SAVED";
    static constexpr const char* kUndoFailedCode = "UNDO.FAILED";
    struct UndoOutcome {
        struct Kept {
            QString name;
            QString code;
        };
        QStringList restored;
        QList<Kept> kept;
    };
    // Whether an undo would put a document back: an open document signed since it was opened or last
    // saved, whose content from before is kept.
    bool canUndo() const;
    // Every such document goes back to its content before signing and its signed copy is deleted; the
    // others keep their state. The to-save flag then holds while a document still waits to be saved.
    QCoro::Task<UndoOutcome> undoSigned();
    bool isProcessing() const { return static_cast<bool>(_run); }
    // The run under way stops before its next document and ends failed; what it signed stays signed and
    // waits to be saved (a logout asks about it once the run has ended).
    void stopRun() {
        if (_run) _run->stopped = true;
    }

    SubmissionParams submissionParams;
    SignProgressStatus signProgressStatus;
    // The page last reported by any viewer; new PAdES fields and level boxes go on it.
    int currentPage = 1;
    UploadingStatus uploadingStatus;
    SelectiongStatus selectiongStatus;

    // Test seam: the records as at creation, no run.
    static void resetForTests();

private:
    MultidocService();
    MultidocService(const MultidocService&) = delete;
    MultidocService& operator=(const MultidocService&) = delete;

    WorkStop _checkStop;

    // The documents a run changed, each with its record before the run; those it signed and the keys of
    // the fields it signed; and whether logout stopped it.
    struct Run {
        std::vector<std::pair<std::shared_ptr<MultidocDocument>, MultidocDocument>> before;
        std::vector<const MultidocDocument*> signedNow;
        QStringList signedFields;
        // Cancelled by a logout that drops the documents: nothing signed is kept.
        bool cancelled = false;
        // Stopped by a logout that waits for the run: what it signed is kept and waits to be saved.
        bool stopped = false;
        int signedDocuments = 0;
        void remember(const std::shared_ptr<MultidocDocument>& document);
        const MultidocDocument* recordBefore(const MultidocDocument& document) const;
    };

    // The run in progress (a pass called on its own gets one for its duration).
    Run& run();
    void throwIfCancelled() const;
    // After a signature was obtained: the copy is written (on the pool) and the document flagged signed.
    QCoro::Task<> storeSigned(std::shared_ptr<MultidocDocument> document, QByteArray bytes);
    // The steps the PAdES and the CAdES pass share. Each document with fields, in its own trace line, is
    // handed to `signDocument` (document, its fields, the trace); a failure ends the pass as
    // TarvosException with the failure code of the pass's `kind` (an AuthenticationException, and a
    // refusal on this machine, as they are).
    template <typename SignDocument>
    QCoro::Task<> signEachDocument(MySignType kind, SignDocument signDocument);
    // Right before the signature of a document of `kind` is asked: the temporary folder can still take
    // its copy, else the refusal is recorded and raised.
    void throwIfCannotKeep(const MultidocDocument& document, MySignType kind);
    // Before a signature is asked: the document's record is kept for a failed run, and its bytes
    // before signing.
    void beginSigning(const std::shared_ptr<MultidocDocument>& document);
    // One signature obtained (and its time stamp) counts on the signer's quota.
    void countSignature(bool timestamped);
    // A document of the test name fails after its signature was obtained.
    static void throwIfFailingByName(const MultidocDocument& document, const char* failingName);
    // The signed copy of `bytes` is stored: the document takes them, is flagged signed and to save, and
    // counts for the run with the fields signed.
    void markSigned(MultidocDocument& document, const QByteArray& bytes, const QStringList& fieldKeys,
                    TraceEvent& trace);
    // A run that failed: what it signed is kept (see processing), the rest goes back. Answers the names
    // of the documents kept.
    QCoro::Task<QStringList> keepWhatWasSigned(std::shared_ptr<const Run> failed);
    // Until no save of the workspace's documents runs (at once when none does), or the run is cancelled.
    QCoro::Task<> saveUnderWayEnded(std::shared_ptr<const Run> run);
    // The PAdES fields of `toSign` as the writer takes them (with each field's appearance image when
    // `withImages`); `fieldKeys` gets their keys.
    std::vector<PAdESField> padesRequests(const MultidocDocument& document,
                                          const QList<FieldsService::Handle>& toSign, bool withImages,
                                          QStringList* fieldKeys = nullptr) const;
    // Each analysis that ends builds the found fields again, the selections kept.
    QCoro::Task<> analyzeOne(std::shared_ptr<MultidocDocument> document, TaskToken token);
    void refreshSignedFields();
    // A viewer that could not open its bytes (the engine's failure `code`): the document records why
    // and gets a viewer over the empty placeholder page, so that loading goes on.
    void showPlaceholder(const std::shared_ptr<MultidocDocument>& document,
                         const std::shared_ptr<VistraHandle>& failed, const QString& code);

    std::shared_ptr<Run> _run;
    // The tasks started for the documents of the moment; reset() cancels them.
    TaskScope _tasks;
    Logger _logger{QStringLiteral("MultidocService")};
};

}  // namespace velmora::standalone
