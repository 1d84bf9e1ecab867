/*
 * Defines a GtkFixed subclass that replaces GTK's size negotiation with rectangles set by the
 * caller. PlaceChild stores a child's size as its size request and its position as GtkFixed child
 * properties, then queues a resize. Allocate later reads both back and hands the child that
 * rectangle. The size request is thus the only record of a child's size, and changing it elsewhere
 * changes the layout.
 */
#include "platform/present/gtk/pixel_layout.h"

#include <algorithm>

namespace {

// The parent instance must stay the first member, because GObject casts between the two types by
// address.
struct StarterPixelLayout {
  GtkFixed parent;
};
struct StarterPixelLayoutClass {
  GtkFixedClass parentClass;
};

GType starter_pixel_layout_get_type();
G_DEFINE_TYPE(StarterPixelLayout, starter_pixel_layout, GTK_TYPE_FIXED)

// The layout asks for its own size request only: children never make a window grow.
void PreferredWidth(GtkWidget* widget, gint* minimum, gint* natural) {
  // GTK reports -1 for a size request that was never set, which the clamp turns into 0.
  int width = 0;
  gtk_widget_get_size_request(widget, &width, nullptr);
  *minimum = *natural = std::max(width, 0);
}

void PreferredHeight(GtkWidget* widget, gint* minimum, gint* natural) {
  int height = 0;
  gtk_widget_get_size_request(widget, nullptr, &height);
  *minimum = *natural = std::max(height, 0);
}

void Allocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l != nullptr; l = l->next) {
    GtkWidget* child = GTK_WIDGET(l->data);
    if (!gtk_widget_get_visible(child)) continue;
    // GTK expects every widget to be measured before it is given a size.
    GtkRequisition ignored;
    gtk_widget_get_preferred_size(child, &ignored, nullptr);
    int x = 0, y = 0, width = 0, height = 0;
    gtk_container_child_get(GTK_CONTAINER(widget), child, "x", &x, "y", &y, nullptr);
    gtk_widget_get_size_request(child, &width, &height);
    // GtkFixed has no window of its own by default, so child allocations are relative to the same
    // origin as the layout's. A layout at 10,20 puts a child at 5,7 to 15,27. The lower bound of 1
    // also covers sizes of 0 and unset requests.
    GtkAllocation rect{allocation->x + x, allocation->y + y, std::max(width, 1), std::max(height, 1)};
    gtk_widget_size_allocate(child, &rect);
  }
  // The list is a copy that belongs to this function, while the widgets in it still belong to the
  // container.
  g_list_free(children);
}

void starter_pixel_layout_class_init(StarterPixelLayoutClass* klass) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->get_preferred_width = PreferredWidth;
  widget->get_preferred_height = PreferredHeight;
  widget->size_allocate = Allocate;
}

void starter_pixel_layout_init(StarterPixelLayout*) {}

}  // namespace

namespace plat::gtk {

GtkWidget* NewPixelLayout(int width, int height) {
  GtkWidget* layout = GTK_WIDGET(g_object_new(starter_pixel_layout_get_type(), nullptr));
  gtk_widget_set_size_request(layout, std::max(width, 0), std::max(height, 0));
  return layout;
}

bool IsPixelLayout(GtkWidget* widget) {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, starter_pixel_layout_get_type());
}

// A child that is not yet in this layout must have no other parent, since GTK refuses to add a
// widget that already has one. Calling again for the same child only moves and resizes it.
void PlaceChild(GtkWidget* layout, GtkWidget* child, int x, int y, int width, int height) {
  gtk_widget_set_size_request(child, std::max(width, 0), std::max(height, 0));
  if (gtk_widget_get_parent(child) == layout) {
    gtk_fixed_move(GTK_FIXED(layout), child, x, y);
  } else {
    gtk_fixed_put(GTK_FIXED(layout), child, x, y);
  }
  gtk_widget_queue_resize(child);
}

}  // namespace plat::gtk
