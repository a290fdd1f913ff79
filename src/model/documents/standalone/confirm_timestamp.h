// The time-stamp choice of one signing run, made in the confirmation panel (once for PAdES fields, once
// for CAdES envelopes), and how the signing run reads it.
#pragma once

#include <QString>

namespace velmora::standalone {

// empty: not chosen yet; none: no time stamp; choose: each field decides; all: every signature gets one.
enum class ConfirmTimestamp { empty, none, choose, all };

QString toString(ConfirmTimestamp choice);
// A PAdES field is time-stamped for all, never for none, and as the field asks for choose and empty.
bool padesTimestamp(ConfirmTimestamp choice, bool fieldTsp);
// A CAdES envelope is time-stamped only for all.
bool cadesTimestamp(ConfirmTimestamp choice);

}  // namespace velmora::standalone
