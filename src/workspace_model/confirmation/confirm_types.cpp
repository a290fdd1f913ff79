// Field and run options of the confirmation panel: envelope kinds and time-stamp choices.
#include "core/localization/locale_service.h"
#include "model/documents/standalone/cades_type_list.h"
#include "model/documents/standalone/confirm_timestamp.h"
#include "workspace_model/confirmation/confirm_cades_type.h"

namespace velmora::standalone {

QString toString(CadesTypeList type) {
    switch (type) {
        case CadesTypeList::none:
            return QStringLiteral("CadesTypeList.none");
        case CadesTypeList::parallel:
            return QStringLiteral("CadesTypeList.parallel");
        case CadesTypeList::matrioska:
            return QStringLiteral("CadesTypeList.matrioska");
    }
    return {};
}

QString cadesTypeLabel(CadesTypeList type) {
    switch (type) {
        case CadesTypeList::none:
            return LocaleService::translate(QStringLiteral("cades.type.none"));
        case CadesTypeList::parallel:
            return LocaleService::translate(QStringLiteral("cades.type.parallel"));
        case CadesTypeList::matrioska:
            return LocaleService::translate(QStringLiteral("cades.type.matrioska"));
    }
    return {};
}

const QList<ConfirmCadesType>& confirmCadesTypes() {
    static const QList<ConfirmCadesType> entries{ConfirmCadesType::parallel, ConfirmCadesType::matrioska};
    return entries;
}

CadesTypeList cadesTypeOf(ConfirmCadesType entry) {
    return entry == ConfirmCadesType::parallel ? CadesTypeList::parallel : CadesTypeList::matrioska;
}

QString confirmCadesTypeLabel(ConfirmCadesType entry) {
    return cadesTypeLabel(cadesTypeOf(entry));
}

QString toString(ConfirmTimestamp choice) {
    switch (choice) {
        case ConfirmTimestamp::empty:
            return QStringLiteral("ConfirmTimestamp.empty");
        case ConfirmTimestamp::none:
            return QStringLiteral("ConfirmTimestamp.none");
        case ConfirmTimestamp::choose:
            return QStringLiteral("ConfirmTimestamp.choose");
        case ConfirmTimestamp::all:
            return QStringLiteral("ConfirmTimestamp.all");
    }
    return {};
}

bool padesTimestamp(ConfirmTimestamp choice, bool fieldTsp) {
    switch (choice) {
        case ConfirmTimestamp::all:
            return true;
        case ConfirmTimestamp::none:
            return false;
        case ConfirmTimestamp::choose:
        case ConfirmTimestamp::empty:
            return fieldTsp;
    }
    return false;
}

bool cadesTimestamp(ConfirmTimestamp choice) {
    return choice == ConfirmTimestamp::all;
}

}  // namespace velmora::standalone
