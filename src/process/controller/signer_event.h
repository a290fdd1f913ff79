// The events of the process signing controller: every user action and every progress reading of the
// process interface reaches the controller as one event derived from `SignerEvent`. The classes come
// from one table below: name, the group of handlers that serves it, and the payload fields in
// constructor order. The table's order is the order in which the controller registers its handlers.
// Events are immutable value holders.
#pragma once

#include <QString>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/localization/language_types.h"
#include "model/progress/process/global_signing_state.h"
#include "process/fields/field_types.h"

namespace velmora::process {

class SignerEvent {
public:
    virtual ~SignerEvent() = default;
};

// Which handlers serve an event: the loading chain, the document, page and view handlers, the field
// handlers, the completion handlers, and the panel, language and command handlers.
enum class SignerHandlerGroup { loading, documents, fields, completion, panels };

// E0(name, group), E1(name, group, type, field), E2(name, group, type, field, type, field).
#define VELMORA_SIGNER_EVENTS(E0, E1, E2)                             \
    E0(OnInitProcessEvent, loading)                                   \
    E1(OnInitProcessingEvent, loading, ProcessStateType, status)      \
    E0(OnPageInitialize, documents)                                   \
    E1(OnPageInitializing, documents, PageStateType, status)          \
    E0(OnErrorPageInitialize, documents)                              \
    E1(OnChangeLanguages, panels, LanguageTypes, language)            \
    E0(DoRefreshCommand, panels)                                      \
    E1(OnLeftPanelCollapseEvent, panels, bool, collapsed)             \
    E0(OnShowingThumbnailsEvent, panels)                              \
    E0(DoHideThumbnailsEvent, panels)                                 \
    E0(OnShowingFieldSignedEvent, panels)                             \
    E0(DoHideFieldSignedEvent, panels)                                \
    E0(OnShowingFieldSigningEvent, panels)                            \
    E0(DoHideFieldSigningEvent, panels)                               \
    E0(DoDocUploadEvent, documents)                                   \
    E1(DoUploadingEvent, documents, UploadingStateType, status)       \
    E1(OnDocChoosingEvent, documents, ChoosingStatusType, status)     \
    E0(DoneDocUploadedEvent, documents)                               \
    E2(OnDocSelectEvent, documents, QString, docKey, int, page)       \
    E1(OnDocJumpEvent, documents, int, step)                          \
    E1(OnPageJumpEvent, documents, int, step)                         \
    E1(OnDocZoomEvent, documents, bool, zoomIn)                       \
    E1(DoDocDownloadEvent, documents, std::optional<QString>, value)  \
    E1(DoDocEmailDownEvent, documents, std::optional<QString>, value) \
    E1(DoDocEmailSendEvent, documents, std::optional<QString>, value) \
    E1(OnSignerSelectEvent, fields, QString, signerKey)               \
    E1(OnFieldTypeSelectEvent, fields, FieldType, fieldType)          \
    E1(OnFieldSignedSelectEvent, fields, QString, fieldKey)           \
    E1(OnFieldAddedSelectEvent, fields, QString, fieldKey)            \
    E0(OnFieldJumpToSignSelectedEvent, fields)                        \
    E0(OnFieldJumpNextToSignEvent, fields)                            \
    E0(OnShowingInfoEvent, panels)                                    \
    E0(DoHideInfoEvent, panels)                                       \
    E0(DoBack, completion)                                            \
    E0(DoNote, panels)                                                \
    E0(DoMessage, panels)                                             \
    E0(DoAttribute, panels)                                           \
    E1(OnFieldToAddSelected, fields, QString, fieldKind)              \
    E2(OnFieldToAddPositioned, fields, double, x, double, y)          \
    E1(OnFieldConfirmAction, fields, QString, fieldKey)               \
    E0(DoRevert, completion)                                          \
    E0(DoComplete, completion)                                        \
    E0(CallOtpEvent, completion)                                      \
    E0(NewOtpEvent, completion)                                       \
    E0(DoConfirmComplete, completion)                                 \
    E0(DoCancelComplete, completion)                                  \
    E1(OnProcessingComplete, completion, CompleteStatusType, status)  \
    E0(DoSPIDLogin, completion)

#define VELMORA_SIGNER_EVENT0(Name, group)          \
    class Name final : public SignerEvent {         \
    public:                                         \
        static constexpr const char* kName = #Name; \
    };
#define VELMORA_SIGNER_EVENT1(Name, group, T1, f1)  \
    class Name final : public SignerEvent {         \
    public:                                         \
        static constexpr const char* kName = #Name; \
        explicit Name(T1 f1) : f1(std::move(f1)) {} \
        const T1 f1;                                \
    };
#define VELMORA_SIGNER_EVENT2(Name, group, T1, f1, T2, f2)           \
    class Name final : public SignerEvent {                          \
    public:                                                          \
        static constexpr const char* kName = #Name;                  \
        Name(T1 f1, T2 f2) : f1(std::move(f1)), f2(std::move(f2)) {} \
        const T1 f1;                                                 \
        const T2 f2;                                                 \
    };

VELMORA_SIGNER_EVENTS(VELMORA_SIGNER_EVENT0, VELMORA_SIGNER_EVENT1, VELMORA_SIGNER_EVENT2)

#undef VELMORA_SIGNER_EVENT0
#undef VELMORA_SIGNER_EVENT1
#undef VELMORA_SIGNER_EVENT2

// One row of the table.
struct SignerEventRow {
    const char* name;
    SignerHandlerGroup group;
    std::type_index type;
};

// Every class of the family in table order.
const std::vector<SignerEventRow>& signerEventTable();
// The class name of an event of the family; "" for any other type.
QString signerEventName(std::type_index type);

}  // namespace velmora::process
