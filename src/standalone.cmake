# The standalone interface's services (no widgets): login controller, documents, fields, uploads, events,
# menus and the workspace controller.
set(VELMORA_SOURCES
  auth/model/entra_navigation_decision.cpp
  auth/bloc/auth_bloc.cpp
  dash/bloc/dash_bloc.cpp
  events/dash_events.cpp
  events/menu_registry.cpp
  helpers/services/documents/multidoc_service.cpp
  helpers/services/documents/workspace_seams.cpp
  helpers/services/documents/documents_stack.cpp
  helpers/services/documents/finder_service.cpp
  helpers/services/documents/pdffield_handle.cpp
  helpers/services/documents/fields_service.cpp
  helpers/services/documents/upload_service.cpp
  events/dash_menu.cpp
  events/top_menu.cpp
  omni/bloc/method_channel_omni_bloc.cpp
  omni/bloc/omni_bloc.cpp
  omni/bloc/omni_bloc_fields.cpp
  omni/bloc/omni_bloc_signing.cpp
  dash/bloc/dash_state.h
  events/drop_details.h
  dash/bloc/dash_upload_card.cpp
)
