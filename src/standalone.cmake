# The standalone interface's services (no widgets): login controller, documents, fields, uploads, events,
# menus and the workspace controller.
set(VELMORA_SOURCES
  standalone/login/entra_navigation_decision.cpp
  standalone/login/auth_bloc.cpp
  standalone/dashboard/dash_bloc.cpp
  standalone/events/dash_events.cpp
  standalone/menus/menu_registry.cpp
  standalone/documents/multidoc_service.cpp
  standalone/documents/workspace_seams.cpp
  standalone/documents/documents_stack.cpp
  standalone/documents/finder_service.cpp
  standalone/documents/pdffield_handle.cpp
  standalone/documents/fields_service.cpp
  standalone/documents/upload_service.cpp
  standalone/menus/dash_menu.cpp
  standalone/menus/top_menu.cpp
  standalone/workspace_controller/method_channel_omni_bloc.cpp
  standalone/workspace_controller/omni_bloc.cpp
  standalone/workspace_controller/omni_bloc_fields.cpp
  standalone/workspace_controller/omni_bloc_signing.cpp
  standalone/dashboard/dash_state.h
  standalone/events/drop_details.h
  standalone/dashboard/dash_upload_card.cpp
)
