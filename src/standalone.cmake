# Subsystem 6: standalone documents, events and login (services, no widgets).
set(VELMORA_SOURCES
  auth/model/signer.cpp
  auth/model/signer_oauth.cpp
  auth/model/signer_session.cpp
  auth/model/signer_settings.cpp
  helpers/services/documents/multidoc_document.cpp
  auth/bloc/auth_bloc.cpp
)
