// The process document pipeline: turns the documents of the stack into what the signing page shows (one
// viewer per document with its field overlays and driver arrow, the fields to sign that the case assigns
// to the acting signer, the completed fields found in the documents' signatures) and waits until every
// viewer has rendered. It owns the progress records the signing controller polls.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/utils/work_stop.h"
#include "model/documents/process/velmora_document.h"
#include "model/progress/process/stream_completing.h"
#include "model/progress/process/stream_signing.h"
#include "process/fields/field_service.h"
#include "process/progress/stream_choosing.h"
#include "process/progress/stream_init_page.h"
#include "process/progress/stream_init_process.h"
#include "process/progress/stream_uploading.h"
#include "signatures/embedding/pades_field.h"
#include "signatures/embedding/pades_update_check.h"

namespace velmora::process {

class MultidocService {
public:
    // A document whose viewer shows nothing for this long ends the rendering wait as failed.
    static constexpr int kRenderingBoundMs = 60'000;

    static MultidocService& instance();
    // Test seam: the progress records back to their state of creation.
    static void resetForTests();

    int getDocSelected() const;
    QString getDocSelectedKey() const;

    // The stack becomes the placeholder alone.
    QCoro::Task<> reset();
    // Every document not rendered yet gets a new viewer (the document to show first before the others).
    // A TarvosException is passed on; any other failure becomes one with empty code and message.
    QCoro::Task<> createPdfHandles();
    // Waits, checking every 200 ms, until every document has rendered (or none rendered anything for
    // kRenderingBoundMs: the upload record then ends failed and the trace names the documents), then
    // selects the document to show.
    QCoro::Task<> loading();
    // Analyses the signatures of every document not analysed yet, then rebuilds the completed fields.
    QCoro::Task<> analyzeDocuments();
    // Builds the case's fields to sign for the acting signer on the stack's documents, then rebuilds the
    // completed fields. A field that cannot be placed on a page fails with CalvixException "C.FIELDS".
    QCoro::Task<> setTodoFields();
    // Rebuilds the completed fields from the analysis, and each .p7m document's CAdES command fields. The
    // fields of many signatures are made in steps (the window's event loop turns between them) and take
    // the place of the earlier ones at once, at the end; a rebuild begun meanwhile supersedes this one.
    QCoro::Task<> setSignedFields();
    // Analysis, viewers and rendering wait in the order the documents are needed: the document to show
    // first is analysed and shown before the others are analysed. The same result as analyzeDocuments,
    // createPdfHandles and loading run one after the other.
    QCoro::Task<> prepareDocuments();

    // The completion run (multidoc_service_complete.cpp): credentials, the remote session, every
    // confirmed PAdES field signed, the signed documents and then the case put back, the session closed,
    // the signed copies reloaded and offered for the local save. Never raises for a failure of the run:
    // the outcome is the signer session's success flag, code and message. The typed password and code,
    // the signature token and the code field are cleared when it ends.
    QCoro::Task<> executeComplete();
    // A completion run is going on (from the start of executeComplete until it returns).
    bool isCompleting() const { return _completing; }
    // What the next completion run has to do: sign (confirmed fields not signed yet) and return (documents
    // an earlier run signed that the platform has not accepted, or the case it has not accepted after them).
    // A run that only returns asks for no code and opens no session: what was signed is never signed again.
    struct RunNeeds {
        bool signs = false;
        bool returns = false;
        bool onlyReturns() const { return returns && !signs; }
    };
    RunNeeds nextRunNeeds() const;
    // The PDFs refused before the last code was sent (see refuseDocuments): the run leaves each as it is,
    // with its fields, and the case's fields on it are not completed.
    RefusedDocuments refusedDocuments;
    // Before the code is sent: each PDF's updates are prepared and judged as the writer will write them
    // (PAdESUpdateCheck, on the pool); the PDFs refused are kept in `refusedDocuments`, and the next run
    // neither signs nor counts their fields. `checking` tells which document is being judged, and
    // `stepped` (when given) is called as each one starts, so that the check can be shown.
    QCoro::Task<> refuseDocuments(std::function<void()> stepped = {});
    // Gives up the check under way (the person cancelled it, or the window is closing): its work leaves
    // the pool within a revision or an object read, and refuseDocuments ends at once with
    // checkStopped() true and `refusedDocuments` as they were before it.
    void stopCheck() { _checkStop.stop(); }
    // The last check was given up before its end.
    bool checkStopped() const { return _checkStop.stopped(); }
    // Where the check of refuseDocuments is: the document being judged (from 1), of how many, its name.
    struct CheckProgress {
        int at = 0;
        int of = 0;
        QString name;
    };
    CheckProgress checking;
    // The fields left to sign all lie on PDFs the check refused, and nothing is owed to the platform: a
    // completion has nothing to do until the case's sender gives documents that can be signed.
    bool onlyRefusedLeft() const;
    // What the last completion run did, for the dialog that tells its end: the names of the documents it
    // signed, of those the platform accepted from it (this run's and an earlier run's), and whether the
    // platform accepted the case.
    struct RunRecord {
        QStringList signedNames;
        QStringList returnedNames;
        bool caseReturned = false;
    };
    RunRecord lastRun;
    // What the platform holds of the acting signer's work, as the runs' answers and the read-back tell:
    // the names of the documents it holds as this signer signed them (accepted from a run, or read with
    // the signer's fields completed), those signed here that it has not accepted, whether the completed
    // case is still owed to it, and whether an answer of it was lost (it may hold more than told).
    struct PlatformHolding {
        QStringList received;
        QStringList notReceived;
        bool caseOwed = false;
        bool unsettled = false;
        // The error status the platform answered the last failed put with (0: none).
        int errorStatus = 0;
    };
    PlatformHolding platformHolding() const;
    // The platform holds the case completed by the acting signer (every field of hers done, as a run put
    // it back or as the case came) and nothing signed here is owed to it.
    bool caseCompleted() const;
    // The confirmed PAdES fields the next run signs: those of the documents not refused.
    QList<FieldService::Field> fieldsToSignNow() const;
    // The window is to close once the run has ended (`asked`): the running completion goes on to its end
    // but offers no local save (the window's close then decides what becomes of what it signed). False
    // when the window stays after all.
    void closeAfterRun(bool asked) { _closeAsked = asked; }
    // Where the running completion is, for the record of a window closed before it ended.
    QString runState() const;
    // Signs the confirmed PAdES fields of every document in stack order, keeps each signed document as
    // its temporary signed copy and marks it "signed, not yet put"; then puts every marked document in
    // stack order (a mark is cleared only by an accepted put) and, when no mark is left, the case with
    // the acting recipient and its sign fields completed. After a put of an earlier run whose answer was
    // lost or came too late, what the platform holds is read back first, and only what it does not hold
    // is put. Raises on failure.
    QCoro::Task<> executeCompletePAdES();
    // The /Reason of the signatures the acting signer makes: "Signed by <given name> <surname> via
    // Wextor".
    static QString signedReason();
    // Every document waiting for its local save takes the content of its temporary signed copy.
    QCoro::Task<> reloadSigned();
    // The field's page rectangle on the page as shown (points from its top-left corner), for a page
    // shown turned by `rotation`.
    static QRectF signedRectAsShown(const FieldBean& field, PageRotation rotation);
    // The appearance image as a field of w x h shows it: its ink whole, in its own proportions, as large
    // as fits within a thin margin, centred on a transparent canvas of the field's proportions (the
    // signature's appearance fills the field with it). Bytes that are no image come back unchanged.
    static QByteArray imageInProportions(const QByteArray& png, double w, double h);

    // The viewer handle of the document with that key; null when none.
    VistraHandle* getHandleByKey(const QString& key) const;
    // The field to sign after the selected one (wrapping round), else the first; null when none.
    FieldService::Field nextToSignField() const;
    // The selected field to sign, else the first; null when none.
    FieldService::Field selectedOrFirstToSignField() const;

    // The viewer of one document with its overlays (multidoc_service_viewer.cpp). Without bytes to show
    // or without a viewer factory the handle has no viewer.
    std::unique_ptr<VistraHandle> instanceHandle(int index, const std::shared_ptr<VelmoraDocument>& document);

    StreamInitProcess streamInitProcess;
    StreamInitPage streamInitPage;
    StreamUploading streamUploading{streamSigning};
    StreamChoosing streamChoosing;
    StreamSigning streamSigning;
    StreamCompleting streamCompleting;

    // The stack index of the document the rendering wait ends on.
    int documentToShow() const;

private:
    MultidocService() = default;
    WorkStop _checkStop;
    // A new viewer for the document at that index, unless it has rendered.
    void createPdfHandle(int index);
    // Asks every ready viewer to build its overlays again (their field lists changed), in a turn of the
    // loop of its own: not beside the rebuild's last step nor the work after it, and the asks made before
    // that turn comes are one rebuild.
    void refreshViewers();
    // Runs a viewer step: a TarvosException passes, any other failure is logged and becomes one with
    // empty code and message.
    static void guarded(const std::function<void()>& step);
    // The confirmed PAdES fields of a document as the writer takes them (no image yet), each with the PNG of
    // its appearance preset; `at` (the document's index) heads the log lines, none when empty.
    std::vector<std::pair<PAdESField, QByteArray>> padesFieldsOf(const QList<FieldService::Field>& confirmed,
                                                                 const QString& at) const;
    // Analyses the document at that index unless it was.
    QCoro::Task<> analyzeOne(int index);
    // Until the document at that index has rendered, its viewer failed to load, or the bound passed.
    QCoro::Task<> waitShown(int index);
    // Fields to do whose place an intact signature of the acting signer already covers are done: they
    // leave the fields to sign, and the completed case is owed to the platform. A signature is the acting
    // signer's by the certificate it was verified with (and, for a seal, its /Reason naming the signer);
    // any other stays a field to do.
    QCoro::Task<> settleTodoFieldsSigned();
    // Reads back the case and each document marked "signed, not yet put": a document the platform holds
    // as signed here loses its mark; the answer is whether the platform holds the acting recipient
    // completed. What cannot be read back stays to be put.
    QCoro::Task<bool> settleReturnByReadBack();

    // Keys of the documents the platform accepted (or was read holding) as signed here.
    QSet<QString> _returnedKeys;
    bool _completing = false;
    bool _closeAsked = false;
    bool _putsBegun = false;
    bool _caseSettled = false;
    // A run signed a document (or a field to do was found signed) and the platform has not accepted the
    // completed case since.
    bool _caseOwed = false;
    // A put got no answer (none came, or too late): the platform may hold what it put. The next run reads
    // back what the platform holds before it puts anything.
    bool _returnUnsettled = false;
    // The error status (500, 503...) the platform answered the last failed put with; 0 when it refused
    // in its own words or gave no answer.
    int _returnErrorStatus = 0;
    // Keys of the documents whose current viewer could not load their bytes.
    QSet<QString> _failedViewers;
    // Rebuilds of the completed fields begun: only the latest puts its fields in.
    quint64 _signedFieldsRebuilds = 0;
    bool _viewersRefreshQueued = false;
};

}  // namespace velmora::process
