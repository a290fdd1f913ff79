# Subsystem 1: application core services (no widgets).
set(VELMORA_SOURCES
  helpers/bloc/bloc.h
  helpers/bloc/launch.cpp
  helpers/bloc/poller.cpp
  helpers/utils/clock.cpp
  helpers/utils/coded_exception.h
  helpers/utils/logger.cpp
  helpers/utils/trace_event.cpp
  helpers/services/logger_manager.cpp
  helpers/utils/assets.cpp
  helpers/utils/properties_reader.cpp
  helpers/services/settings/environment_properties.cpp
)
