# Subsystem 6: standalone documents, events and login (services, no widgets).
set(VELMORA_SOURCES
  auth/model/entra_navigation_decision.cpp
  auth/model/signer.cpp
  auth/model/signer_oauth.cpp
  auth/model/signer_session.cpp
  auth/model/signer_settings.cpp
  helpers/services/documents/multidoc_document.cpp
  auth/bloc/auth_bloc.cpp
  events/dash_events.cpp
  events/menu_registry.cpp
  helpers/services/documents/multidoc_service.cpp
  helpers/services/documents/workspace_seams.cpp
)
