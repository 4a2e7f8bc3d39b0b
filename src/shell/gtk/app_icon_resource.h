// The resource bundle generated from resources/icons (app_icon.gresource.xml).
#pragma once

#include <gio/gio.h>

extern "C" GResource* ardevo_app_icon_get_resource(void);
