// The client area of a window: a container that gives each child exactly the rectangle the
// window model gives it (position and size in pixels), whatever the theme would prefer.
#pragma once

#include <gtk/gtk.h>

namespace plat::gtk {

// A new, floating layout of the given client size.
GtkWidget* NewPixelLayout(int width, int height);
bool IsPixelLayout(GtkWidget* widget);

// Adds or moves a child to the rectangle (client pixels of the layout).
void PlaceChild(GtkWidget* layout, GtkWidget* child, int x, int y, int width, int height);

}  // namespace plat::gtk
