# The standalone interface's services (no widgets): login controller, documents, fields, uploads, events,
# menus and the workspace controller.
set(VELMORA_SOURCES
  login/entra_navigation_decision.cpp
  login/auth_bloc.cpp
  dashboard/dash_bloc.cpp
  events/dash_events.cpp
  menus/menu_registry.cpp
  documents/multidoc_service.cpp
  documents/workspace_seams.cpp
  documents/documents_stack.cpp
  documents/finder_service.cpp
  documents/pdffield_handle.cpp
  documents/fields_service.cpp
  documents/upload_service.cpp
  menus/dash_menu.cpp
  menus/top_menu.cpp
  workspace_controller/method_channel_omni_bloc.cpp
  workspace_controller/omni_bloc.cpp
  workspace_controller/omni_bloc_fields.cpp
  workspace_controller/omni_bloc_signing.cpp
  dashboard/dash_state.h
  events/drop_details.h
  dashboard/dash_upload_card.cpp
  standalone_reset.cpp
)
