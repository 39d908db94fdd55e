/*
 * Starts the default handler through GIO and drops any error; only the started flag is returned.
 */
#include "platform/gtk/DefaultHandler.h"

#include <gio/gio.h>

bool OpenWithDefaultHandler(const std::string& address) {
    GError* error = nullptr;
    const gboolean started = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return started;
}
