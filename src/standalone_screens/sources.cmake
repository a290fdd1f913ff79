# The standalone screens: login, dashboard, settings, splash, and the view pieces they share with the
# workspace.
set(VELMORA_SOURCES
  login/auth_footer.cpp
  login/auth_menu_panel.cpp
  login/auth_onboarding.cpp
  login/auth_form.cpp
  login/auth_page.cpp
  login/auth_waiting.cpp
  login/info_mobile_modal.cpp
  login/oauth_form.cpp
  login/oauth_page.cpp
  login/sign_in_browser.cpp
  login/setting_tab_controller.h
  login/settings_modal.cpp
  dashboard/dash_body.cpp
  dashboard/dash_page.cpp
  dashboard/dash_top.cpp
  login/auth_menu.cpp
  settings/settings_modal_base.cpp
  settings/settings_page.cpp
  splash/splash_page.cpp
  shared_views/widget_vari.cpp
  standalone_screens_reset.cpp
)
