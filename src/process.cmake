# Subsystem 4: process signing model and document services (no widgets).
set(VELMORA_SOURCES
  v3/logic/brand_conf.cpp
  v3/logic/process_conf.cpp
  v3/logic/process_token.cpp
  v3/logic/signature_layout.cpp
  v3/logic/signature_preference.cpp
  v3/logic/signature_settings.cpp
  v3/logic/signer_bean.cpp
  v3/logic/signer_session.cpp
  v3/logic/signer_settings.cpp
  v3/data/velmora_document.cpp
  v3/logic/stream_completing.cpp
  v3/logic/stream_signing.cpp
  v3/logic/global_signing_state.cpp
  v3/bloc/app_bloc.cpp
)
