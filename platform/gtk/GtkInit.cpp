/*
 * Sets GDK_GL only if unset, before gtk_init_check reads it.
 */
#include "platform/gtk/GtkInit.h"

#include <gtk/gtk.h>

bool InitGtk() {
    g_setenv("GDK_GL", "disable", FALSE);
    return gtk_init_check(nullptr, nullptr);
}
